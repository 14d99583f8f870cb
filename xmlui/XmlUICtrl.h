// XmlUICtrl: a handle on a control element (an element whose name is a control name:
// "button", "combobox" ...) together with the control type derived from that name.
//
// Ownership and lifetime: a value like XmlNode; it owns nothing and is valid as long as the
// element's document exists and has not been parsed again. A null control has the type
// NoControl, as has an element whose name is not a control name ("row").
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for every declaration here, on a control of a document that one
// thread uses at a time (in the module: the worker thread, or a host thread that holds the
// module's m_lock).
#pragma once

#include "xmlui/XmlDoc.h"
#include "xmlui/XmlVocabulary.h"

#include <string>

class XmlUICtrl : public XmlNode
{
public:
    XmlUICtrl() = default;
    // The type comes from the element's name: the first control name that matches exactly,
    // else NoControl.
    // Implicit on purpose: any element handle can be looked at as a control.
    XmlUICtrl(const XmlNode& element);
    XmlUICtrl(const XmlUICtrl&) = default;
    XmlUICtrl& operator=(const XmlUICtrl&) = default;
    // Rebinds to `element` and derives the type again.
    XmlUICtrl& operator=(const XmlNode& element);
    ~XmlUICtrl() override = default;

    ControlType GetType() const { return m_type; }

private:
    // For a document that already knows the element's type (from its name, as above).
    friend class XmlUIEvent;
    XmlUICtrl(const XmlNode& element, ControlType type);

    ControlType m_type = ControlType::NoControl;
};

// The value a combobox element reports: its "value" when not empty, else the "label" of its
// first "comboitem" child whose "selected" is exactly "true", else empty. Empty for a null
// handle and for any element not named exactly "combobox".
std::string GetSelectedValue(const XmlNode& element);

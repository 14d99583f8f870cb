// XmlUIEvent: an event document as the host sends it when the user acts on a control that
// carries a handler.
//
// Shape: the root "wdguiEvent" (a declaration may precede it) whose "id" is the handler name
// that fired, and at any depth below it the controls that the handler's submit list names,
// each with its "id". An event is valid when the text parses, the root is found and its "id"
// is not empty. Every element with a non-empty "id" is indexed, whatever its name (the root
// too, under the handler name); of two equal ids the later in document order wins.
//
// Ownership and lifetime: an event lives for one dispatch. Controls returned by GetControl
// are valid as long as the event.
//
// Threads: parsed and read by the worker thread under the module lock.
#pragma once

#include "xmlui/XmlDoc.h"
#include "xmlui/XmlUICtrl.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class XmlUIEvent : public XmlDoc
{
public:
    // Parses `text` (UTF-8, may be null) once.
    explicit XmlUIEvent(const char* text);
    ~XmlUIEvent() override;

    // Runs once, from the constructor.
    bool Parse(const char* text) override;

    bool IsValid() const { return m_valid; }
    // The handler name; empty when the event is not valid.
    std::string GetId() const;
    // The element indexed under `id`; a null control when the event is not valid, `id` is
    // null or nothing has that id.
    XmlUICtrl GetControl(const char* id) const;
    // The root "wdguiEvent" (null when the event is not valid), for root attributes such as
    // "value" and children such as "webbrowser".
    XmlNode Root() const;

private:
    using ControlIndex = std::map<std::string_view, XmlUICtrl, std::less<>,
                                  XmlPoolAllocator<std::pair<const std::string_view, XmlUICtrl>>>;

    XmlNode m_root;
    // Keys point at the "id" values inside the document.
    ControlIndex m_controlsById;
    std::string m_eventId;
    bool m_valid = false;
};

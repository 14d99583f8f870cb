// XmlUINotice: a notice document, the module's way of telling the host what to show.
//
// Shape: the root "wdguiNotice" with "module", "type", "tag" (only when given) and, unless
// the notice is a popup, "timestamp"; a popup notice has one "popup" child that carries
// "timestamp" and holds everything else. The current element (the root, or the popup child)
// receives controls, structural elements, the tray state and the time stamp. Control ids are
// unique within a notice: asking again for an id gives the element made first, whatever type
// or parent the later request names.
//
// Ownership and lifetime: a notice lives for one operation (built, sent once, destroyed).
// Handles taken from it, controls included, are valid only as long as the notice. Nodes,
// attributes, their strings and the control index all live in the document's pool, so
// building a notice costs no heap allocation per element or attribute.
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for every declaration here, on a notice that one thread uses at a
// time (in the module: the worker thread, or the host thread inside Start, with m_lock
// held).
#pragma once

#include "xmlui/XmlDoc.h"
#include "xmlui/XmlUICtrl.h"
#include "xmlui/XmlVocabulary.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class XmlUINotice : public XmlDoc
{
public:
    // The skeleton of a notice of `type`; `tag` (may be null) names the notice's purpose.
    explicit XmlUINotice(NoticeType type, const char* tag = nullptr);
    ~XmlUINotice() override;

    // The same as CreateElement: a notice adds elements under its current element only.
    XmlNode CreateRoot(const char* name) override;

    // Reads a notice text; false for malformed text, a missing root "wdguiNotice", a missing
    // "type" or the type NoNoticeType. An unknown type name keeps the previous type. Controls
    // (elements with a control name and a non-empty "id", the later of two equal ids winning)
    // are indexed. The current element of a parsed notice is the root, popup or not.
    bool Parse(const char* text) override;

    // A new element named `name` appended as the last child of the current element.
    XmlNode CreateElement(const char* name);

    // The control with this id: the one already made, or a new element named after `type`
    // appended to `parent` with "id" as its first attribute. A null id gives a null control.
    XmlUICtrl GetControl(ControlType type, const char* id, const XmlNode& parent);
    XmlUICtrl GetControl(ControlType type, const char* id);

    // SetHandler on the control with this id; an empty name and no change when the notice
    // has no such control or `id` is null.
    std::string SetHandler(const char* id, ControlEvent event, const char* submitIds);

    // "state" of the current element: the name of `state`.
    void SetState(TrayState state);

    // "timestamp" of the current element: the local time as MM/DD/YY HH:MM:SS. Called by the
    // constructor.
    void SetTimestamp();

    // A copy of the handle on the current element, for setting root or popup attributes.
    XmlNode Current() const { return m_current; }
    NoticeType GetType() const { return m_type; }
    // True after construction; afterwards the result of the last Parse.
    bool IsValid() const { return m_valid; }

private:
    using ControlIndex = std::map<std::string_view, XmlUICtrl, std::less<>,
                                  XmlPoolAllocator<std::pair<const std::string_view, XmlUICtrl>>>;

    XmlNode m_current;
    // Keys point at the "id" values inside the document.
    ControlIndex m_controlsById;
    NoticeType m_type;
    bool m_valid = true;
};

// XmlUIEvent: an event document as the host sends it when the user acts on a control that
// carries a handler.
//
// Shape: the root "wdguiEvent" (a declaration may precede it) whose "id" is the handler name
// that fired, and at any depth below it the controls that the handler's submit list names,
// each with its "id". An event is valid when the text parses, the root is found, its "id"
// is not empty and no attribute value in it holds a NUL character (written "&#0;"): the
// module passes values on as C strings, which would end there. Every element with a
// non-empty "id" is indexed, whatever its name (the root too, under the handler name); of
// two equal ids the later in document order wins.
//
// Ownership and lifetime: an event lives for one dispatch. Controls returned by GetControl
// are valid as long as the event.
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for every declaration here, on an event that one thread uses at a
// time (in the module: the worker thread, with m_lock held).
#pragma once

#include "xmlui/XmlDoc.h"
#include "xmlui/XmlUICtrl.h"

#include <cstddef>
#include <string>
#include <string_view>

class XmlUIEvent : public XmlDoc
{
public:
    // Parses `text` (UTF-8, may be null) once.
    explicit XmlUIEvent(const char* text);
    ~XmlUIEvent() override;

    // Runs once, from the constructor.
    bool Parse(const char* text) override;

    bool IsValid() const { return m_valid; }
    // The handler name, inside the event (valid as long as the event, and NUL-terminated
    // there); empty when the event is not valid.
    std::string_view GetId() const;
    // The element indexed under `id`; a null control when the event is not valid, `id` is
    // null or nothing has that id.
    XmlUICtrl GetControl(const char* id) const;
    // The root "wdguiEvent" (null when the event is not valid), for root attributes such as
    // "value" and children such as "webbrowser".
    XmlNode Root() const;

private:
    // One indexed element: its non-empty "id" (inside the document) and the element.
    struct IndexEntry
    {
        const char* id;
        std::size_t idLength;
        rapidxml::xml_node<char>* element;
        std::size_t order; // position in document order
    };
    // Up to this many entries are searched from the end (the later of two equal ids is met
    // first); a larger index, which only a form of many fields gives, is sorted once.
    static constexpr std::size_t SearchedIndexSize = 32;

    const IndexEntry* Find(std::string_view id) const;
    // Indexes the elements under `root` (itself included) that have an "id", in one walk
    // that also refuses a value holding a NUL (looked for only when `mayHoldNul`); false for
    // such a value.
    bool Index(rapidxml::xml_node<char>* root, bool mayHoldNul);
    // Fills `index` with the elements under `root` (itself included) that have an "id", in
    // document order; gives their number.
    static std::size_t FillIndex(rapidxml::xml_node<char>* root, IndexEntry* index);
    // Orders a large index by id, then document order, for Find's binary search.
    static void SortIndex(IndexEntry* index, std::size_t size);

    XmlNode m_root;
    // m_small, in document order, or, when larger, in the document's pool, sorted by id,
    // then order; empty when the event is not valid.
    IndexEntry* m_index = nullptr;
    std::size_t m_indexSize = 0;
    // The root's "id" inside the document.
    std::string_view m_eventId;
    bool m_valid = false;
    // The index of an event of up to SearchedIndexSize ids (every event but a large form's),
    // filled by the same walk that counts them.
    IndexEntry m_small[SearchedIndexSize];
};

// XmlPrintedChildren writes elements under a node of a document straight in their text form,
// as XmlDoc::ToString would print them, instead of as nodes of the tree.
//
// Why: the statistics page's route and firewall lists reach hundreds of thousands of rows,
// each two or seven elements. As nodes every row costs its elements, attributes and copied
// names in the pool, and a second walk through all of that memory to print it; written as
// text it costs the bytes of its lines, and printing copies them in one run. What is written
// so is text only: the document's handles do not see it (FirstChild, NextSibling and the
// control index pass over it), so it suits content that is written once and not read back.
//
// The same text as the tree's: elements are written as they come, one per line, indented one
// tab more than the parent, attributes in call order and quoted and escaped as the printer
// does (XmlTextOut.h). Between calls the written text is always whole elements: an element is
// attached to the document when it is closed, so a write that runs out of memory midway
// leaves the document as it was before that element.
//
// Ownership and lifetime: the text lives in the document's pool, in pieces attached as
// children of the parent, and goes with the document. The writer owns nothing; it must not
// outlive the document, and nothing else may add children to the parent while it writes
// (they would come before the text still to be attached). It is used by one thread at a
// time, with the document.
//
// Threads and locks (tags: ThreadTags.h of the SDK): [any thread; no lock] for every
// declaration here, on a document that one thread uses at a time; the pool takes its
// blocks under XmlPoolBlocks' small lock when it grows.
#pragma once

#include "xmlui/XmlDoc.h"

#include <cstddef>
#include <string_view>

class XmlPrintedChildren
{
public:
    // Children of `parent`; on a null handle every operation does nothing.
    explicit XmlPrintedChildren(const XmlNode& parent);
    XmlPrintedChildren(const XmlPrintedChildren&) = delete;
    XmlPrintedChildren& operator=(const XmlPrintedChildren&) = delete;

    // A new element, a child of the innermost element still open (of the parent when none
    // is). An empty name writes nothing until its Close. At most MaxOpen elements are open
    // at once; one deeper is written as nothing, as an empty name. The name is kept by view
    // until its Close writes the end tag: a literal, or text that lives as long.
    void Open(std::string_view name);
    // An attribute of the element just opened, before its first child; an empty name writes
    // nothing. As XmlNode::SetAttribute: a null value writes nothing; a wide text is written
    // in UTF-8 up to its first NUL, and one that does not convert writes nothing.
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(std::string_view name, std::wstring_view value) { Attribute(name, &value, 1); }
    // The same for a wide value made of `count` parts one after the other (a route's
    // network, "/" and subnet), without putting them together first.
    void Attribute(std::string_view name, const std::wstring_view* parts, std::size_t count);
    // Closes the innermost open element; when it was the outermost one, the element is
    // then part of the document.
    void Close();

    static constexpr int MaxOpen = 8;

private:
    bool Writing() const;
    void Room(std::size_t count)
    {
        if (count > static_cast<std::size_t>(m_end - m_next))
        {
            Grow(count);
        }
    }
    void Grow(std::size_t count);
    void EndStartTag();
    void AttributeOfAnyText(std::string_view name, const std::wstring_view* parts,
                            std::size_t count);

    XmlDoc* m_doc = nullptr;
    rapidxml::xml_node<char>* m_parent = nullptr;
    rapidxml::xml_node<char>* m_piece = nullptr; // the piece being written, attached
    char* m_pieceBegin = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    int m_indent = 0;    // of the parent's children
    int m_open = 0;      // elements open, the skipped included
    int m_skipFrom = -1; // the depth of the first element written as nothing, or -1
    bool m_startTagOpen = false;
    std::string_view m_names[MaxOpen] = {}; // of the elements open, to close them
};

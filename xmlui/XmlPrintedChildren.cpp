#include "xmlui/XmlPrintedChildren.h"

#include "platform/runtime/TextConv.h"
#include "xmlui/RapidXmlConfig.h"
#include "xmlui/XmlTextOut.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

using namespace xmlui_detail;

namespace
{
// A piece of text takes this much of a pool block: the pool's blocks hold several, so the
// tail a block cannot use stays small, and a list of many rows is a few hundred pieces.
constexpr std::size_t PieceSize = 8 * 1024;

// A wide text written at `out` (which moves on) when every character is 7-bit and needs no
// reference between double quotes; false otherwise, `out` then holding a part. One pass of
// comparisons the compiler can widen, for the text nearly every value is.
bool NarrowPlain(std::wstring_view text, char*& out)
{
    std::uint32_t special = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<std::uint32_t>(text[i]);
        out[i] = static_cast<char>(c);
        // NUL and beyond 7 bits, the controls, and what needs a reference.
        special |= static_cast<std::uint32_t>(c - 1u >= 0x7Fu) |
                   static_cast<std::uint32_t>(c < 0x20u) | static_cast<std::uint32_t>(c == '<') |
                   static_cast<std::uint32_t>(c == '>') | static_cast<std::uint32_t>(c == '&') |
                   static_cast<std::uint32_t>(c == '"');
    }
    out += text.size();
    return special == 0;
}

// The parent's children stand one tab further in than the parent: as many tabs as the
// parent has elements above it, itself included.
int ChildIndent(const rapidxml::xml_node<char>* parent)
{
    int indent = 0;
    for (const rapidxml::xml_node<char>* node = parent;
         node != nullptr && node->type() == rapidxml::node_element; node = node->parent())
    {
        ++indent;
    }
    return indent;
}
} // namespace

XmlPrintedChildren::XmlPrintedChildren(const XmlNode& parent)
    : m_doc(parent.m_doc), m_parent(parent.IsNull() ? nullptr : parent.Raw()),
      m_indent(ChildIndent(m_parent))
{
}

bool XmlPrintedChildren::Writing() const
{
    return m_parent != nullptr && m_skipFrom < 0;
}

void XmlPrintedChildren::Grow(std::size_t count)
{
    // The element being written moves to a new piece with what it needs, so that every
    // piece holds whole elements. The piece is attached before it is written: what follows
    // can fail, and the text attached so far is always whole.
    const char* committed = m_piece != nullptr ? m_piece->value() + m_piece->value_size() : m_next;
    const std::size_t partial = static_cast<std::size_t>(m_next - committed);
    const std::size_t size = partial + count > PieceSize ? partial + count : PieceSize;
    char* begin = static_cast<char*>(m_doc->AllocateFromPool(size));
    rapidxml::xml_document<char>& tree = m_doc->Tree();
    // Name and value are given with their sizes: a size of 0 would have the library measure
    // them as C strings.
    rapidxml::xml_node<char>* piece = tree.allocate_node(rapidxml::node_pi);
    piece->name(kPrintedChildrenName, 0);
    piece->value(begin, 0);
    m_parent->append_node(piece);
    if (partial > 0)
    {
        std::memcpy(begin, committed, partial);
    }
    m_piece = piece;
    m_pieceBegin = begin;
    m_next = begin + partial;
    m_end = begin + size;
}

void XmlPrintedChildren::EndStartTag()
{
    if (m_startTagOpen)
    {
        Room(2);
        Copy(m_next, ">\n", 2);
        m_startTagOpen = false;
    }
}

void XmlPrintedChildren::Open(std::string_view name)
{
    if (m_parent == nullptr)
    {
        return;
    }
    if (Writing() && (name.empty() || m_open == MaxOpen))
    {
        m_skipFrom = m_open;
    }
    if (Writing())
    {
        EndStartTag();
        const int indent = m_indent + m_open;
        Room(static_cast<std::size_t>(indent) + 1 + name.size());
        Tabs(m_next, indent);
        *m_next++ = '<';
        Copy(m_next, name.data(), name.size());
        m_names[m_open] = name;
        m_startTagOpen = true;
    }
    ++m_open;
}

void XmlPrintedChildren::Attribute(std::string_view name, std::string_view value)
{
    if (!Writing() || !m_startTagOpen || name.empty() || value.data() == nullptr)
    {
        return;
    }
    Room(AttributeRoom(name.size(), value.size()));
    xmlui_detail::Attribute(m_next, name.data(), name.size(), value.data(), value.size());
}

void XmlPrintedChildren::Attribute(std::string_view name, const std::wstring_view* parts,
                                   std::size_t count)
{
    if (!Writing() || !m_startTagOpen || name.empty())
    {
        return;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        size += parts[i].size();
    }
    // ` name="`, the value, `"`: any other value makes its own room.
    Room(name.size() + 4 + size);
    // Nearly every value is 7-bit text that needs no reference: it is narrowed straight to
    // its place between double quotes.
    char* const value = m_next + name.size() + 3;
    char* out = value;
    bool plain = true;
    for (std::size_t i = 0; i < count && plain; ++i)
    {
        plain = NarrowPlain(parts[i], out);
    }
    if (!plain)
    {
        AttributeOfAnyText(name, parts, count);
        return;
    }
    *m_next++ = ' ';
    Copy(m_next, name.data(), name.size());
    Copy(m_next, "=\"", 2);
    m_next = out;
    *m_next++ = '"';
}

void XmlPrintedChildren::AttributeOfAnyText(std::string_view name, const std::wstring_view* parts,
                                            std::size_t count)
{
    // Rare in a notice (a reference, a NUL, a character beyond 7 bits): put together and
    // converted on the heap, then cut at a NUL, as XmlNode::SetAttribute does.
    std::wstring whole;
    for (std::size_t i = 0; i < count; ++i)
    {
        whole += parts[i];
    }
    const std::optional<std::string> utf8 = wendral::WideToUtf8(whole);
    if (utf8)
    {
        Attribute(name, std::string_view(utf8->c_str()));
    }
}

void XmlPrintedChildren::Close()
{
    if (m_parent == nullptr || m_open == 0)
    {
        return;
    }
    --m_open;
    if (m_skipFrom >= 0)
    {
        if (m_skipFrom == m_open)
        {
            m_skipFrom = -1;
        }
        return;
    }
    const std::string_view element = m_names[m_open];
    if (m_startTagOpen)
    {
        Room(3);
        Copy(m_next, "/>\n", 3);
        m_startTagOpen = false;
    }
    else
    {
        const int indent = m_indent + m_open;
        Room(static_cast<std::size_t>(indent) + 4 + element.size());
        Tabs(m_next, indent);
        Copy(m_next, "</", 2);
        Copy(m_next, element.data(), element.size());
        Copy(m_next, ">\n", 2);
    }
    if (m_open == 0)
    {
        m_piece->value(m_pieceBegin, static_cast<std::size_t>(m_next - m_pieceBegin));
    }
}

#include "xmlui/XmlDoc.h"
#include "xmlui/XmlNesting.h"

#include "platform/runtime/TextConv.h"
#include "xmlui/DisplayTextCache.h"
#include "xmlui/RapidXmlConfig.h"
#include "xmlui/XmlPoolBlocks.h"
#include "xmlui/XmlTextOut.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
// Names are refused when empty: they would give text that no reader accepts.
bool IsName(const char* name)
{
    return name != nullptr && *name != '\0';
}

bool IsElement(const rapidxml::xml_node<char>* node)
{
    return node->type() == rapidxml::node_element;
}

bool HasName(const rapidxml::xml_node<char>* node, const char* name, std::size_t length)
{
    return node->name_size() == length && std::memcmp(node->name(), name, length) == 0;
}

// Room in the pool for `length` characters and a NUL.
char* PoolString(rapidxml::xml_document<char>& doc, std::size_t length)
{
    // A size of 0 would make the pool measure its (absent) source.
    if (length + 1 == 0)
    {
        throw std::bad_array_new_length();
    }
    return doc.allocate_string(nullptr, length + 1);
}

char* PoolCopy(rapidxml::xml_document<char>& doc, const char* text, std::size_t length)
{
    // The pool's own copy moves one character at a time; the strings are copied whole.
    char* copy = PoolString(doc, length);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

rapidxml::xml_node<char>* NewElement(rapidxml::xml_document<char>& doc, std::string_view name)
{
    const std::size_t length = name.size();
    return doc.allocate_node(rapidxml::node_element, PoolCopy(doc, name.data(), length), nullptr,
                             length, 0);
}

// ---- the printer ----
//
// Writes once, in the layout of XmlTextOut.h, into a buffer that the caller may keep from one
// document to the next. Children written in their printed form (XmlPrintedChildren) are
// copied as they are.

using namespace xmlui_detail;

bool IsPrintedChildren(const rapidxml::xml_node<char>* node)
{
    return node->name() == kPrintedChildrenName;
}

class Printer
{
public:
    // A small notice fits at once; a large one doubles its way up.
    static constexpr std::size_t kFirstSize = 8 * 1024;

    // Beyond the room that Room makes, this many bytes more can always be written: Tabs
    // writes a fixed-size run and keeps as much of it as it needs.
    static constexpr std::size_t kSlack = 16;

    // Writes into `out` from its start, over what it holds, growing it as it goes; Finish
    // cuts it to what was written. A buffer kept from one notice to the next still holds
    // the last one, so notices of about its size are written without clearing a byte first
    // (growth within the capacity clears the bytes added).
    explicit Printer(std::string& out) : m_out(out)
    {
        if (m_out.size() < kFirstSize)
        {
            m_out.resize(kFirstSize);
        }
        m_begin = &m_out[0];
        m_next = m_begin;
        m_end = m_begin + m_out.size() - kSlack;
    }

    void Finish() { m_out.resize(static_cast<std::size_t>(m_next - m_begin)); }

    void Node(const rapidxml::xml_node<char>* node, int indent)
    {
        switch (node->type())
        {
        case rapidxml::node_element:
            Element(node, indent);
            break;
        case rapidxml::node_pi:
            if (IsPrintedChildren(node))
            {
                // Already in the layout, each line with its line feed.
                Room(node->value_size());
                Copy(node->value(), node->value_size());
                return;
            }
            Other(node, indent);
            return;
        case rapidxml::node_declaration:
            Room(static_cast<std::size_t>(indent) + 7);
            Tabs(indent);
            Copy("<?xml", 5);
            Attributes(node);
            Room(2);
            Copy("?>", 2);
            break;
        default:
            Other(node, indent);
            return;
        }
        Room(1);
        *m_next++ = '\n';
    }

private:
    // Nothing of this library makes other nodes, and its parser keeps none; should one be
    // there all the same, rapidxml's printer writes it (with its line feed).
    void Other(const rapidxml::xml_node<char>* node, int indent)
    {
        std::string piece;
        rapidxml::internal::print_node(std::back_inserter(piece), node, 0, indent);
        Room(piece.size());
        Copy(piece.data(), piece.size());
    }

    void Room(std::size_t count)
    {
        if (count > static_cast<std::size_t>(m_end - m_next))
        {
            const std::size_t used = static_cast<std::size_t>(m_next - m_begin);
            const std::size_t needed = used + count + kSlack;
            const std::size_t size = needed > 2 * m_out.size() ? needed : 2 * m_out.size();
            m_out.resize(size);
            m_begin = &m_out[0];
            m_next = m_begin + used;
            m_end = m_begin + size - kSlack;
        }
    }

    void Copy(const char* text, std::size_t length) { xmlui_detail::Copy(m_next, text, length); }

    void Tabs(int count)
    {
        static constexpr char kTabs[kSlack + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        if (count > 0 && static_cast<std::size_t>(count) <= kSlack)
        {
            std::memcpy(m_next, kTabs, kSlack);
            m_next += count;
            return;
        }
        xmlui_detail::Tabs(m_next, count);
    }

    void Attributes(const rapidxml::xml_node<char>* node)
    {
        for (const rapidxml::xml_attribute<char>* attribute = node->first_attribute();
             attribute != nullptr; attribute = attribute->next_attribute())
        {
            Room(AttributeRoom(attribute->name_size(), attribute->value_size()));
            Attribute(m_next, attribute->name(), attribute->name_size(), attribute->value(),
                      attribute->value_size());
        }
    }

    void Element(const rapidxml::xml_node<char>* node, int indent)
    {
        const std::size_t nameLength = node->name_size();
        Room(static_cast<std::size_t>(indent) + 1 + nameLength);
        Tabs(indent);
        *m_next++ = '<';
        Copy(node->name(), nameLength);
        Attributes(node);
        const rapidxml::xml_node<char>* child = node->first_node();
        if (node->value_size() == 0 && child == nullptr)
        {
            Room(2);
            Copy("/>", 2);
            return;
        }
        Room(1);
        *m_next++ = '>';
        if (child == nullptr ||
            (child->next_sibling() == nullptr && child->type() == rapidxml::node_data))
        {
            // Element text, written on the tag's line (only parsed documents have it).
            const rapidxml::xml_node<char>* holder = child != nullptr ? child : node;
            Room(holder->value_size() * kLongestReference);
            Expanded(m_next, holder->value(), holder->value_size(), InText);
        }
        else
        {
            Room(1);
            *m_next++ = '\n';
            for (; child != nullptr; child = child->next_sibling())
            {
                Node(child, indent + 1);
            }
            Room(static_cast<std::size_t>(indent));
            Tabs(indent);
        }
        Room(3 + nameLength);
        Copy("</", 2);
        Copy(node->name(), nameLength);
        *m_next++ = '>';
    }

    std::string& m_out;
    char* m_begin = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
};
} // namespace

// ---- XmlDoc ----

void XmlDoc::InPlace::operator()(rapidxml::xml_document<char>* tree) const noexcept
{
    tree->~xml_document<char>();
}

XmlDoc::XmlDoc() : m_document(new (m_treeStorage) rapidxml::xml_document<char>())
{
    static_assert(sizeof(rapidxml::xml_document<char>) <= TreeStorageSize,
                  "the storage must hold the library's document");
    static_assert(alignof(rapidxml::xml_document<char>) <= TreeStorageAlignment,
                  "the storage must be aligned for the library's document");
    // Large documents come one after the other: their blocks stay warm between them.
    m_document->set_allocator(&XmlPoolBlocks::Allocate, &XmlPoolBlocks::Free);
}

XmlDoc::~XmlDoc()
{
    m_document.reset();
    XmlPoolBlocks::DocumentEnded();
}

XmlNode XmlDoc::CreateRoot(const char* name)
{
    if (!IsName(name))
    {
        return {};
    }
    rapidxml::xml_node<char>* element = NewElement(*m_document, name);
    m_document->append_node(element);
    return XmlNode(element, this);
}

bool XmlDoc::Parse(const char* text)
{
    return text != nullptr && ParseMeasured(text, std::strlen(text));
}

bool XmlDoc::ParseMeasured(const char* text, std::size_t length)
{
    // Handles on the previous content are void from here on, so its pool can go with it.
    m_document->clear();
    // The copy that the parser works on (and the tree points into) takes the pool's first
    // block, inside this object, when it fits: an event costs no allocation for it.
    char* copy = PoolString(*m_document, length);
    std::memcpy(copy, text, length + 1);
    if (XmlNesting::CouldNestDeeperThan(copy, length, MaxDepth) &&
        !XmlNesting::NestingWithin(copy, MaxDepth))
    {
        m_document->clear();
        return false;
    }
    try
    {
        m_document->parse<xmlui_detail::ParseFlags>(copy);
    }
    catch (const rapidxml::parse_error&)
    {
        // The parser's message names no more than "malformed"; callers decide what to log.
        m_document->clear();
        return false;
    }
    return true;
}

XmlNode XmlDoc::FirstNode(const char* name) const
{
    rapidxml::xml_node<char>* node = m_document->first_node();
    if (name != nullptr)
    {
        const std::size_t length = std::strlen(name);
        while (node != nullptr && !HasName(node, name, length))
        {
            node = node->next_sibling();
        }
    }
    return node != nullptr ? XmlNode(node, const_cast<XmlDoc*>(this)) : XmlNode();
}

std::string XmlDoc::ToString() const
{
    std::string text;
    ToString(text);
    return text;
}

void XmlDoc::ToString(std::string& out) const
{
    const rapidxml::xml_node<char>* first = m_document->first_node();
    if (first == nullptr)
    {
        out.clear();
        return;
    }
    Printer printer(out);
    printer.Node(first, 0);
    printer.Finish();
}

char* XmlDoc::AllocateString(std::size_t length)
{
    return PoolString(*m_document, length);
}

void* XmlDoc::AllocateFromPool(std::size_t bytes)
{
    return m_document->allocate_string(nullptr, bytes > 0 ? bytes : 1);
}

// ---- XmlNode ----

std::string XmlNode::GetName() const
{
    if (IsNull())
    {
        return {};
    }
    return std::string(m_node->name(), m_node->name_size());
}

std::string XmlNode::GetAttribute(const char* name) const
{
    bool found = false;
    return GetAttribute(name, found);
}

std::string XmlNode::GetAttribute(const char* name, bool& found) const
{
    return std::string(GetAttributeView(name, found));
}

std::string_view XmlNode::GetAttributeView(const char* name) const
{
    bool found = false;
    return GetAttributeView(name, found);
}

std::string_view XmlNode::GetAttributeView(const char* name, bool& found) const
{
    found = false;
    if (IsNull() || name == nullptr)
    {
        return {};
    }
    const rapidxml::xml_attribute<char>* attribute =
        m_node->first_attribute(name, std::strlen(name));
    if (attribute == nullptr)
    {
        return {};
    }
    found = true;
    return std::string_view(attribute->value(), attribute->value_size());
}

XmlNode XmlNode::SetValue(std::string_view name, const char* value, std::size_t length) const
{
    if (IsNull() || name.empty())
    {
        return *this;
    }
    SetPooledValue(name, PoolCopy(m_doc->Tree(), value, length), length);
    return *this;
}

XmlNode XmlNode::SetWideValue(std::string_view name, std::wstring_view value) const
{
    if (IsNull() || name.empty())
    {
        return *this;
    }
    char* copy = m_doc->AllocateString(value.size());
    if (!wendral::NarrowSevenBit(value, copy))
    {
        // The pool keeps the unused bytes; a text beyond 7 bits is rare in a notice.
        const std::optional<std::string> utf8 = wendral::WideToUtf8(value);
        if (!utf8)
        {
            return *this;
        }
        copy = PoolCopy(m_doc->Tree(), utf8->data(), utf8->size());
        SetPooledValue(name, copy, std::strlen(copy));
        return *this;
    }
    copy[value.size()] = '\0';
    // A NUL inside the text ends the value, as for a C string.
    SetPooledValue(name, copy, std::strlen(copy));
    return *this;
}

void XmlNode::SetCachedText(std::string_view name, const DisplayTextCache::Text& text) const
{
    if (text.Converted())
    {
        // The cache knows the length: the text is copied whole, not measured again.
        const std::string_view utf8 = text.Utf8();
        SetPooledValue(name, PoolCopy(m_doc->Tree(), utf8.data(), utf8.size()), utf8.size());
    }
}

XmlNode XmlNode::SetTranslatedValue(std::string_view name, const char* key) const
{
    if (IsNull() || name.empty() || key == nullptr)
    {
        return *this;
    }
    SetCachedText(name, DisplayTextCache::Text(key));
    return *this;
}

XmlNode XmlNode::SetTranslated(const char* name, const void* key,
                               DisplayTextCache::Maker make) const
{
    if (IsNull() || !IsName(name) || key == nullptr || make == nullptr)
    {
        return *this;
    }
    SetCachedText(std::string_view(name), DisplayTextCache::Text(key, make));
    return *this;
}

void XmlNode::SetPooledValue(std::string_view name, char* value, std::size_t length) const
{
    rapidxml::xml_document<char>& doc = m_doc->Tree();
    const std::size_t nameLength = name.size();
    if (rapidxml::xml_attribute<char>* existing = m_node->first_attribute(name.data(), nameLength))
    {
        existing->value(value, length);
        return;
    }
    m_node->append_attribute(
        doc.allocate_attribute(PoolCopy(doc, name.data(), nameLength), value, nameLength, length));
}

bool XmlNode::RemoveAttribute(const char* name) const
{
    if (IsNull() || name == nullptr)
    {
        return false;
    }
    rapidxml::xml_attribute<char>* attribute = m_node->first_attribute(name, std::strlen(name));
    if (attribute == nullptr)
    {
        return false;
    }
    m_node->remove_attribute(attribute);
    return true;
}

XmlNode XmlNode::FirstChild(const char* name) const
{
    if (IsNull())
    {
        return {};
    }
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    for (rapidxml::xml_node<char>* child = m_node->first_node(); child != nullptr;
         child = child->next_sibling())
    {
        if (IsElement(child) && (name == nullptr || HasName(child, name, length)))
        {
            return XmlNode(child, m_doc);
        }
    }
    return {};
}

XmlNode XmlNode::NextSibling() const
{
    if (IsNull())
    {
        return {};
    }
    for (rapidxml::xml_node<char>* next = m_node->next_sibling(); next != nullptr;
         next = next->next_sibling())
    {
        if (IsElement(next))
        {
            return XmlNode(next, m_doc);
        }
    }
    return {};
}

XmlNode XmlNode::AppendNamed(std::string_view name) const
{
    if (IsNull() || name.empty())
    {
        return {};
    }
    rapidxml::xml_node<char>* element = NewElement(m_doc->Tree(), name);
    m_node->append_node(element);
    return XmlNode(element, m_doc);
}

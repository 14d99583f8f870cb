#include "xmlui/XmlDoc.h"
#include "xmlui/XmlNesting.h"

#include "platform/runtime/TextConv.h"
#include "xmlui/DisplayTextCache.h"
#include "xmlui/RapidXmlConfig.h"
#include "xmlui/XmlPoolBlocks.h"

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

rapidxml::xml_node<char>* NewElement(rapidxml::xml_document<char>& doc, const char* name)
{
    const std::size_t length = std::strlen(name);
    return doc.allocate_node(rapidxml::node_element, PoolCopy(doc, name, length), nullptr, length,
                             0);
}

// ---- the printer ----
//
// The layout is rapidxml's printer's with default flags (one element per line, tabs, the
// same choice of quotes and the same references), with one addition: line feed, carriage
// return and tab in attribute values are written as character references. It writes once,
// in runs between the characters that need a reference, into a buffer that the caller may
// keep from one document to the next.

// Which characters need a reference, by where they stand. The control characters other
// than tab, line feed and carriage return cannot be carried by XML 1.0 at all, not even as
// references: they are written as U+FFFD wherever they stand.
enum Escape : unsigned char
{
    InText = 1,         // element text: < > & ' " and the controls
    InDoubleQuoted = 2, // attribute between double quotes: < > &, line breaks, tab, controls
    InSingleQuoted = 4, // attribute between single quotes: the same and '
    DoubleQuote = 8,    // makes an attribute value single-quoted
};

struct EscapeTable
{
    unsigned char flags[256] = {};
    constexpr EscapeTable()
    {
        for (const char c : {'<', '>', '&'})
        {
            flags[static_cast<unsigned char>(c)] = InText | InDoubleQuoted | InSingleQuoted;
        }
        flags[static_cast<unsigned char>('\'')] = InText | InSingleQuoted;
        flags[static_cast<unsigned char>('"')] = InText | DoubleQuote;
        for (const char c : {'\n', '\r', '\t'})
        {
            flags[static_cast<unsigned char>(c)] = InDoubleQuoted | InSingleQuoted;
        }
        for (unsigned char c = 0x01; c < 0x20; ++c)
        {
            if (c != '\n' && c != '\r' && c != '\t')
            {
                flags[c] = InText | InDoubleQuoted | InSingleQuoted;
            }
        }
    }
};

constexpr EscapeTable kEscapes;

// The longest reference written for one character ("&apos;", "&quot;").
constexpr std::size_t kLongestReference = 6;

const char* Reference(char c)
{
    switch (c)
    {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    case '\t':
        return "&#9;";
    default:
        return "\xEF\xBF\xBD"; // U+FFFD in UTF-8, for a control character
    }
}

class Printer
{
public:
    // A small notice fits at once; a large one doubles its way up.
    static constexpr std::size_t kFirstSize = 8 * 1024;

    // Beyond the room that Room makes, this many bytes more can always be written: Tabs
    // writes a fixed-size run and keeps as much of it as it needs.
    static constexpr std::size_t kSlack = 16;

    // Writes into `out` from its start, growing it as it goes (within its capacity the
    // growth only clears the bytes added); Finish cuts it to what was written.
    explicit Printer(std::string& out) : m_out(out)
    {
        m_out.resize(kFirstSize);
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
        case rapidxml::node_declaration:
            Room(static_cast<std::size_t>(indent) + 7);
            Tabs(indent);
            Copy("<?xml", 5);
            Attributes(node);
            Room(2);
            Copy("?>", 2);
            break;
        default:
        {
            // Nothing of this library makes other nodes, and its parser keeps none; should
            // one be there all the same, rapidxml's printer writes it (with its line feed).
            std::string piece;
            rapidxml::internal::print_node(std::back_inserter(piece), node, 0, indent);
            Room(piece.size());
            Copy(piece.data(), piece.size());
            return;
        }
        }
        Room(1);
        *m_next++ = '\n';
    }

private:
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

    // Names and values are short: up to 16 bytes are moved in two overlapping fixed-size
    // copies, which the compiler makes plain loads and stores, instead of a library call.
    void Copy(const char* text, std::size_t length)
    {
        if (length >= 8 && length <= 16)
        {
            std::memcpy(m_next, text, 8);
            std::memcpy(m_next + length - 8, text + length - 8, 8);
        }
        else if (length >= 4 && length < 8)
        {
            std::memcpy(m_next, text, 4);
            std::memcpy(m_next + length - 4, text + length - 4, 4);
        }
        else if (length > 0 && length < 4)
        {
            m_next[0] = text[0];
            m_next[length / 2] = text[length / 2];
            m_next[length - 1] = text[length - 1];
        }
        else if (length > 16)
        {
            std::memcpy(m_next, text, length);
        }
        m_next += length;
    }

    void Tabs(int count)
    {
        static constexpr char kTabs[kSlack + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        if (count > 0 && static_cast<std::size_t>(count) <= kSlack)
        {
            std::memcpy(m_next, kTabs, kSlack);
            m_next += count;
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            *m_next++ = '\t';
        }
    }

    // Room for the worst case must have been made.
    void Expanded(const char* text, std::size_t length, unsigned char escape)
    {
        const char* end = text + length;
        while (text != end)
        {
            const char* run = text;
            while (text != end && (kEscapes.flags[static_cast<unsigned char>(*text)] & escape) == 0)
            {
                ++text;
            }
            Copy(run, static_cast<std::size_t>(text - run));
            if (text != end)
            {
                const char* reference = Reference(*text++);
                Copy(reference, std::strlen(reference));
            }
        }
    }

    // True when one of the eight bytes of `x` may have a flag: a control character or one of
    // " & ' < >. Tested on all eight at once (a zero byte of x ^ c marks a byte equal to c);
    // never false for a byte that has a flag.
    static bool MayNeedReference(std::uint64_t x)
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        const std::uint64_t control = (x - 0x20 * kOnes) & ~x & kHighs;
        const std::uint64_t quote = hasZero(x ^ ('"' * kOnes));
        const std::uint64_t ampersandOrApostrophe = hasZero((x | kOnes) ^ ('\'' * kOnes));
        const std::uint64_t angle = hasZero((x | (2 * kOnes)) ^ ('>' * kOnes));
        return (control | quote | ampersandOrApostrophe | angle) != 0;
    }

    // The flags of every byte of `value` or'ed together.
    static unsigned char FlagsOf(const char* value, std::size_t length)
    {
        unsigned char found = 0;
        for (std::size_t i = 0; i < length; ++i)
        {
            found |= kEscapes.flags[static_cast<unsigned char>(value[i])];
        }
        return found;
    }

    // Copies `value` as it is, in the same pass that looks at it eight bytes at a time (the
    // last round overlaps the one before), unless a byte may need a reference: then false,
    // with nothing written that counts. Room must have been made.
    bool CopiedPlain(const char* value, std::size_t length)
    {
        if (length < 8)
        {
            if (FlagsOf(value, length) != 0)
            {
                return false;
            }
            Copy(value, length);
            return true;
        }
        for (std::size_t i = 0;; i += 8)
        {
            const std::size_t at = i + 8 <= length ? i : length - 8;
            std::uint64_t x = 0;
            std::memcpy(&x, value + at, sizeof x);
            if (MayNeedReference(x))
            {
                return false;
            }
            std::memcpy(m_next + at, &x, sizeof x);
            if (at + 8 == length)
            {
                m_next += length;
                return true;
            }
        }
    }

    // A value between quotes: double quotes unless it holds a double quote, the characters
    // that need it written as references. Room for the worst case must have been made.
    void Value(const char* value, std::size_t length)
    {
        *m_next++ = '"';
        if (CopiedPlain(value, length))
        {
            *m_next++ = '"';
            return;
        }
        --m_next;
        const unsigned char found = FlagsOf(value, length);
        if ((found & DoubleQuote) != 0)
        {
            *m_next++ = '\'';
            Expanded(value, length, InSingleQuoted);
            *m_next++ = '\'';
            return;
        }
        *m_next++ = '"';
        if ((found & InDoubleQuoted) != 0)
        {
            Expanded(value, length, InDoubleQuoted);
        }
        else
        {
            Copy(value, length);
        }
        *m_next++ = '"';
    }

    void Attributes(const rapidxml::xml_node<char>* node)
    {
        for (const rapidxml::xml_attribute<char>* attribute = node->first_attribute();
             attribute != nullptr; attribute = attribute->next_attribute())
        {
            const std::size_t length = attribute->value_size();
            Room(attribute->name_size() + 4 + length * kLongestReference);
            *m_next++ = ' ';
            Copy(attribute->name(), attribute->name_size());
            *m_next++ = '=';
            Value(attribute->value(), length);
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
            Expanded(holder->value(), holder->value_size(), InText);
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

XmlNode XmlNode::SetAttribute(const char* name, const char* value) const
{
    if (IsNull() || !IsName(name) || value == nullptr)
    {
        return *this;
    }
    const std::size_t length = std::strlen(value);
    SetPooledValue(name, PoolCopy(m_doc->Tree(), value, length), length);
    return *this;
}

XmlNode XmlNode::SetAttribute(const char* name, std::wstring_view value) const
{
    if (IsNull() || !IsName(name))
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

void XmlNode::SetCachedText(const char* name, const DisplayTextCache::Text& text) const
{
    if (text.Converted())
    {
        // The cache knows the length: the text is copied whole, not measured again.
        const std::string_view utf8 = text.Utf8();
        SetPooledValue(name, PoolCopy(m_doc->Tree(), utf8.data(), utf8.size()), utf8.size());
    }
}

XmlNode XmlNode::SetTranslated(const char* name, const char* key) const
{
    if (IsNull() || !IsName(name) || key == nullptr)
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
    SetCachedText(name, DisplayTextCache::Text(key, make));
    return *this;
}

void XmlNode::SetPooledValue(const char* name, char* value, std::size_t length) const
{
    rapidxml::xml_document<char>& doc = m_doc->Tree();
    const std::size_t nameLength = std::strlen(name);
    if (rapidxml::xml_attribute<char>* existing = m_node->first_attribute(name, nameLength))
    {
        existing->value(value, length);
        return;
    }
    m_node->append_attribute(
        doc.allocate_attribute(PoolCopy(doc, name, nameLength), value, nameLength, length));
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

XmlNode XmlNode::AppendChild(const char* name) const
{
    if (IsNull() || !IsName(name))
    {
        return {};
    }
    rapidxml::xml_node<char>* element = NewElement(m_doc->Tree(), name);
    m_node->append_node(element);
    return XmlNode(element, m_doc);
}

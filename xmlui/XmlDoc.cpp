#include "xmlui/XmlDoc.h"

#include "xmlui/RapidXmlConfig.h"

#include <cstring>

namespace
{
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Moves `p` past the next `terminator`; false when the text ends first.
bool SkipPast(const char*& p, const char* terminator)
{
    const char* found = std::strstr(p, terminator);
    if (found == nullptr)
    {
        return false;
    }
    p = found + std::strlen(terminator);
    return true;
}

// Character classes of the parser's reader.
bool IsNodeNameChar(char c)
{
    return c != '\0' && !IsWhiteSpace(c) && c != '/' && c != '>' && c != '?';
}

bool IsAttributeNameChar(char c)
{
    return c != '\0' && !IsWhiteSpace(c) && c != '/' && c != '<' && c != '>' && c != '=' &&
           c != '?' && c != '!';
}

void SkipWhiteSpace(const char*& p)
{
    while (IsWhiteSpace(*p))
    {
        ++p;
    }
}

// Steps over the attributes of a tag exactly as the parser reads them (a quote is part of an
// attribute name there; only after "=" does it open a value). False where the parser fails.
bool SkipAttributes(const char*& p)
{
    SkipWhiteSpace(p);
    while (IsAttributeNameChar(*p))
    {
        while (IsAttributeNameChar(*p))
        {
            ++p;
        }
        SkipWhiteSpace(p);
        if (*p != '=')
        {
            return false;
        }
        ++p;
        SkipWhiteSpace(p);
        if (*p != '"' && *p != '\'')
        {
            return false;
        }
        const char* close = std::strchr(p + 1, *p);
        if (close == nullptr)
        {
            return false;
        }
        p = close + 1;
        SkipWhiteSpace(p);
    }
    return true;
}

enum class Tag
{
    Open,
    Closed,
    Malformed,
};

// Reads a start tag after its "<": name, attributes, then ">" or "/>".
Tag SkipStartTag(const char*& p)
{
    while (IsNodeNameChar(*p))
    {
        ++p;
    }
    if (!SkipAttributes(p))
    {
        return Tag::Malformed;
    }
    if (*p == '>')
    {
        ++p;
        return Tag::Open;
    }
    if (p[0] == '/' && p[1] == '>')
    {
        p += 2;
        return Tag::Closed;
    }
    return Tag::Malformed;
}

// The parser recurses once per level of element nesting, and the text comes from outside:
// a few kilobytes of "<a>" would exhaust the stack. This pass reads the text the way the
// parser does (tags, quoted values, comments, CDATA, DOCTYPE, declarations and processing
// instructions) and tells whether the nesting stays within `limit`. It reads every prefix
// that the parser accepts exactly as the parser does, so the parser never goes deeper than
// the count; where the parser fails, it fails at that point, and the rest does not matter.
bool NestingWithin(const char* text, int limit)
{
    const char* p = text;
    int depth = 0;
    while (*p != '\0')
    {
        if (*p != '<')
        {
            ++p; // character data; the parser stops it at the next '<'
            continue;
        }
        if (p[1] == '/')
        {
            depth = depth > 0 ? depth - 1 : 0;
            p += 2;
            if (!SkipPast(p, ">"))
            {
                return true;
            }
        }
        else if (p[1] == '?')
        {
            const bool declaration = (p[2] == 'x' || p[2] == 'X') && (p[3] == 'm' || p[3] == 'M') &&
                                     (p[4] == 'l' || p[4] == 'L') && IsWhiteSpace(p[5]);
            p += declaration ? 6 : 2;
            if (declaration ? !(SkipAttributes(p) && SkipPast(p, "?>")) : !SkipPast(p, "?>"))
            {
                return true;
            }
        }
        else if (StartsWith(p, "<!--"))
        {
            p += 4;
            if (!SkipPast(p, "-->"))
            {
                return true;
            }
        }
        else if (StartsWith(p, "<![CDATA["))
        {
            p += 9;
            if (!SkipPast(p, "]]>"))
            {
                return true;
            }
        }
        else if (StartsWith(p, "<!DOCTYPE") && IsWhiteSpace(p[9]))
        {
            p += 10;
            while (*p != '>')
            {
                if (*p == '\0')
                {
                    return true;
                }
                if (*p == '[')
                {
                    int brackets = 1;
                    ++p;
                    while (brackets > 0)
                    {
                        if (*p == '\0')
                        {
                            return true;
                        }
                        brackets += *p == '[' ? 1 : (*p == ']' ? -1 : 0);
                        ++p;
                    }
                    continue;
                }
                ++p;
            }
            ++p;
        }
        else if (p[1] == '!')
        {
            p += 2;
            if (!SkipPast(p, ">"))
            {
                return true;
            }
        }
        else
        {
            ++p;
            const Tag tag = SkipStartTag(p);
            if (tag == Tag::Malformed)
            {
                return true;
            }
            if (tag == Tag::Open && ++depth > limit)
            {
                return false;
            }
        }
    }
    return true;
}

// Every element that opens a level takes at least three characters ("<a>") and starts with
// its own '<': a text too short for `limit` + 1 of them, or with no more '<' than `limit`,
// cannot nest deeper, and the full reading pass above is not needed.
bool CouldNestDeeperThan(const char* text, std::size_t length, int limit)
{
    if (length < 3 * (static_cast<std::size_t>(limit) + 1))
    {
        return false;
    }
    const char* const end = text + length;
    int tags = 0;
    for (const char* p = text; p < end; ++p)
    {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (p == nullptr)
        {
            return false;
        }
        if (++tags > limit)
        {
            return true;
        }
    }
    return false;
}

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

rapidxml::xml_node<char>* NewElement(rapidxml::xml_document<char>& doc, const char* name)
{
    const std::size_t length = std::strlen(name);
    char* copy = doc.allocate_string(name, length + 1);
    return doc.allocate_node(rapidxml::node_element, copy, nullptr, length, 0);
}

// An output iterator for the printer that only counts the characters written.
class CountingOutput
{
public:
    CountingOutput& operator*() { return *this; }
    CountingOutput& operator++() { return *this; }
    CountingOutput& operator++(int) { return *this; }
    CountingOutput& operator=(char) noexcept
    {
        ++m_count;
        return *this;
    }
    std::size_t Count() const { return m_count; }

private:
    std::size_t m_count = 0;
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
}

XmlDoc::~XmlDoc() = default;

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
    if (text == nullptr)
    {
        return false;
    }
    const std::size_t length = std::strlen(text);
    // Handles on the previous content are void from here on, so its pool can go with it.
    m_document->clear();
    // The copy that the parser works on (and the tree points into) takes the pool's first
    // block, inside this object, when it fits: an event costs no allocation for it.
    char* copy = m_document->allocate_string(nullptr, length + 1);
    std::memcpy(copy, text, length + 1);
    if (CouldNestDeeperThan(copy, length, MaxDepth) && !NestingWithin(copy, MaxDepth))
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
    const rapidxml::xml_node<char>* first = m_document->first_node();
    if (first != nullptr)
    {
        // Appending character by character makes every write wait for the string's length
        // in memory, which costs as much as the printing itself for a large statistics
        // report. The printer runs twice instead: once to count, once through a plain
        // pointer into a string of exactly that size. The tree is not touched in between,
        // so both runs write the same characters.
        text.resize(rapidxml::print(CountingOutput(), *first, 0).Count());
        rapidxml::print(&text[0], *first, 0);
    }
    return text;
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
    return std::string(attribute->value(), attribute->value_size());
}

XmlNode XmlNode::SetAttribute(const char* name, const char* value) const
{
    if (IsNull() || !IsName(name) || value == nullptr)
    {
        return *this;
    }
    rapidxml::xml_document<char>& doc = m_doc->Tree();
    const std::size_t nameLength = std::strlen(name);
    const std::size_t valueLength = std::strlen(value);
    char* valueCopy = doc.allocate_string(value, valueLength + 1);
    if (rapidxml::xml_attribute<char>* existing = m_node->first_attribute(name, nameLength))
    {
        existing->value(valueCopy, valueLength);
        return *this;
    }
    char* nameCopy = doc.allocate_string(name, nameLength + 1);
    m_node->append_attribute(doc.allocate_attribute(nameCopy, valueCopy, nameLength, valueLength));
    return *this;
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

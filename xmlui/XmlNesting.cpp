// The nesting check that XmlDoc::Parse runs before the parser: see XmlNesting.h.
#include "xmlui/XmlNesting.h"

#include <cstddef>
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
} // namespace

namespace XmlNesting
{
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
} // namespace XmlNesting

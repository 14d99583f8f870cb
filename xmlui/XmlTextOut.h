// The text form of elements, written straight into a buffer: the one home of the layout
// (tabs, quotes, references) for the document's printer (XmlDoc::ToString) and for
// children written in their printed form (XmlPrintedChildren), so that both give the same
// bytes for the same element.
//
// The layout is rapidxml's printer's with default flags (one element per line, tabs, the
// same choice of quotes and the same references), with one addition: line feed, carriage
// return and tab in attribute values are written as character references. Text is written
// in runs between the characters that need a reference.
//
// Ownership: stateless functions over a buffer the caller owns; each writes at `next` and
// moves it on, and the caller must have made room for the worst case it names.
// Threads and locks (tags: ThreadTags.h of the SDK): [any thread; no lock] for every
// declaration here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xmlui_detail
{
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

inline constexpr EscapeTable kEscapes;

// The name of the nodes that hold children in their printed form (XmlPrintedChildren): the
// printer knows them by this address, which no parsed or built name can have.
inline constexpr char kPrintedChildrenName[] = "";

// The longest reference written for one character ("&apos;", "&quot;").
constexpr std::size_t kLongestReference = 6;

inline const char* Reference(char c)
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

// Names and values are short: up to 16 bytes are moved in two overlapping fixed-size
// copies, which the compiler makes plain loads and stores, instead of a library call.
inline void Copy(char*& next, const char* text, std::size_t length)
{
    if (length >= 8 && length <= 16)
    {
        std::memcpy(next, text, 8);
        std::memcpy(next + length - 8, text + length - 8, 8);
    }
    else if (length >= 4 && length < 8)
    {
        std::memcpy(next, text, 4);
        std::memcpy(next + length - 4, text + length - 4, 4);
    }
    else if (length > 0 && length < 4)
    {
        next[0] = text[0];
        next[length / 2] = text[length / 2];
        next[length - 1] = text[length - 1];
    }
    else if (length > 16)
    {
        std::memcpy(next, text, length);
    }
    next += length;
}

inline void Tabs(char*& next, int count)
{
    for (int i = 0; i < count; ++i)
    {
        *next++ = '\t';
    }
}

// `length` characters of text, those that `escape` marks as references. Room: length *
// kLongestReference.
inline void Expanded(char*& next, const char* text, std::size_t length, unsigned char escape)
{
    const char* end = text + length;
    while (text != end)
    {
        const char* run = text;
        while (text != end && (kEscapes.flags[static_cast<unsigned char>(*text)] & escape) == 0)
        {
            ++text;
        }
        Copy(next, run, static_cast<std::size_t>(text - run));
        if (text != end)
        {
            const char* reference = Reference(*text++);
            Copy(next, reference, std::strlen(reference));
        }
    }
}

// The room an attribute takes at most: ` name="value"` with every character a reference.
constexpr std::size_t AttributeRoom(std::size_t nameLength, std::size_t valueLength)
{
    return nameLength + 4 + valueLength * kLongestReference;
}

// True when one of the eight bytes of `x` may have a flag: a control character or one of
// " & ' < >. Tested on all eight at once (a zero byte of x ^ c marks a byte equal to c);
// never false for a byte that has a flag.
inline bool MayNeedReference(std::uint64_t x)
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
inline unsigned char FlagsOf(const char* value, std::size_t length)
{
    unsigned char found = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        found |= kEscapes.flags[static_cast<unsigned char>(value[i])];
    }
    return found;
}

// Copies `value` as it is, in the same pass that looks at it eight bytes at a time (the
// last round overlaps the one before), unless a byte may need a reference: then false, with
// nothing written that counts. Room: `length`.
inline bool CopiedPlain(char*& next, const char* value, std::size_t length)
{
    if (length < 8)
    {
        if (FlagsOf(value, length) != 0)
        {
            return false;
        }
        Copy(next, value, length);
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
        std::memcpy(next + at, &x, sizeof x);
        if (at + 8 == length)
        {
            next += length;
            return true;
        }
    }
}

// A value between quotes: double quotes unless it holds a double quote, the characters that
// need it written as references. Room: length * kLongestReference + 2.
inline void Value(char*& next, const char* value, std::size_t length)
{
    *next++ = '"';
    if (CopiedPlain(next, value, length))
    {
        *next++ = '"';
        return;
    }
    --next;
    const unsigned char found = FlagsOf(value, length);
    if ((found & DoubleQuote) != 0)
    {
        *next++ = '\'';
        Expanded(next, value, length, InSingleQuoted);
        *next++ = '\'';
        return;
    }
    *next++ = '"';
    if ((found & InDoubleQuoted) != 0)
    {
        Expanded(next, value, length, InDoubleQuoted);
    }
    else
    {
        Copy(next, value, length);
    }
    *next++ = '"';
}

// ` name="value"` (Value's quotes and references). Room: AttributeRoom.
inline void Attribute(char*& next, const char* name, std::size_t nameLength, const char* value,
                      std::size_t length)
{
    *next++ = ' ';
    Copy(next, name, nameLength);
    *next++ = '=';
    Value(next, value, length);
}
} // namespace xmlui_detail

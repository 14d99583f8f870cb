// Text conversions where wchar_t holds UTF-32 code points. utfcpp's checked functions
// reject surrogates, values above U+10FFFF and every malformed UTF-8 sequence (overlong,
// truncated, encoded surrogates) by throwing; each conversion catches that and fails as a
// whole.
#include "platform/runtime/TextConv.h"

#include <utf8cpp/utf8.h>

#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "this file is for platforms with 32-bit wchar_t");

namespace
{
// UTF-8 length of the text, or false when a value is no Unicode scalar value.
bool Utf8Length(std::wstring_view text, std::size_t& length)
{
    length = 0;
    for (const wchar_t c : text)
    {
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu))
            return false;
        length += cp < 0x80u ? 1 : cp < 0x800u ? 2 : cp < 0x10000u ? 3 : 4;
    }
    return true;
}

// Writes the UTF-8 form of an already validated text; `out` has room for it.
void EncodeUtf8(std::wstring_view text, char* out)
{
    for (const wchar_t c : text)
        out = utf8::append(static_cast<std::uint32_t>(c), out);
}

// Code point count of a UTF-8 text, or false when the text is malformed.
bool CountCodePoints(std::string_view text, std::size_t& count)
{
    try
    {
        count = static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
        return true;
    }
    catch (const utf8::exception&)
    {
        return false;
    }
}

// Decodes an already validated UTF-8 text; `out` has room for every code point.
void DecodeUtf8(std::string_view text, wchar_t* out)
{
    auto it = text.begin();
    while (it != text.end())
        *out++ = static_cast<wchar_t>(utf8::next(it, text.end()));
}

// Every conversion runs in two passes: `measure` checks the whole text and gives the
// output's length, `write` then fills exactly that many units.
template <typename Text, typename In>
std::optional<Text> Converted(In text, bool (*measure)(In, std::size_t&),
                              void (*write)(In, typename Text::value_type*))
{
    std::size_t length = 0;
    if (!measure(text, length))
        return std::nullopt;
    Text out(length, typename Text::value_type());
    write(text, out.data());
    return out;
}

// The same straight into a self-wiping string; empty on failure.
template <typename Secure, typename In, typename Unit>
bool ConvertedInto(In text, Secure& out, bool (*measure)(In, std::size_t&),
                   void (*write)(In, Unit*))
{
    out.Clear();
    std::size_t length = 0;
    if (!measure(text, length))
        return false;
    out.Reserve(length);
    write(text, out.data());
    out.SetLength(length);
    return true;
}
} // namespace

namespace wendral
{
std::optional<std::string> WideToUtf8(std::wstring_view text)
{
    return Converted<std::string>(text, Utf8Length, EncodeUtf8);
}

std::optional<std::wstring> Utf8ToWide(std::string_view text)
{
    return Converted<std::wstring>(text, CountCodePoints, DecodeUtf8);
}

std::optional<std::string> WideToAnsi(std::wstring_view text)
{
    // The log's narrow form is UTF-8 here.
    return WideToUtf8(text);
}

bool WideToUtf8(std::wstring_view text, SecureString& out)
{
    return ConvertedInto(text, out, Utf8Length, EncodeUtf8);
}

bool Utf8ToWide(std::string_view text, SecureWString& out)
{
    return ConvertedInto(text, out, CountCodePoints, DecodeUtf8);
}
} // namespace wendral

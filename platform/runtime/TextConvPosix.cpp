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
} // namespace

namespace wendral
{
std::optional<std::string> WideToUtf8(std::wstring_view text)
{
    std::size_t length = 0;
    if (!Utf8Length(text, length))
        return std::nullopt;
    std::string out(length, '\0');
    EncodeUtf8(text, out.data());
    return out;
}

std::optional<std::wstring> Utf8ToWide(std::string_view text)
{
    std::size_t count = 0;
    if (!CountCodePoints(text, count))
        return std::nullopt;
    std::wstring out(count, L'\0');
    DecodeUtf8(text, out.data());
    return out;
}

std::optional<std::string> WideToAnsi(std::wstring_view text)
{
    // The log's narrow form is UTF-8 here.
    return WideToUtf8(text);
}

bool WideToUtf8(std::wstring_view text, SecureString& out)
{
    out.Clear();
    std::size_t length = 0;
    if (!Utf8Length(text, length))
        return false;
    out.Reserve(length);
    EncodeUtf8(text, out.data());
    out.SetLength(length);
    return true;
}

bool Utf8ToWide(std::string_view text, SecureWString& out)
{
    out.Clear();
    std::size_t count = 0;
    if (!CountCodePoints(text, count))
        return false;
    out.Reserve(count);
    DecodeUtf8(text, out.data());
    out.SetLength(count);
    return true;
}
} // namespace wendral

// Text conversions where wchar_t holds UTF-16 units: the system's converters with their
// invalid-character flags, so that a lone surrogate or a malformed UTF-8 sequence fails
// the whole conversion.
#include "platform/runtime/TextConv.h"

#include <windows.h>

#include <climits>

static_assert(sizeof(wchar_t) == 2, "this file is for platforms with 16-bit wchar_t");

namespace
{
bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// True when every surrogate is part of a pair. Needed before converting to the ANSI code
// page, whose converter takes no invalid-character flag.
bool IsWellFormedUtf16(std::wstring_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (IsHighSurrogate(text[i]))
        {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]))
                return false;
            ++i;
        }
        else if (IsLowSurrogate(text[i]))
        {
            return false;
        }
    }
    return true;
}

// Byte count of the narrow form, 0 on failure (callers handle the empty text first).
int NarrowLength(UINT codePage, DWORD flags, std::wstring_view text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return 0;
    return WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr,
                               0, nullptr, nullptr);
}

int WideLength(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return 0;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0);
}

std::optional<std::string> ToNarrow(UINT codePage, DWORD flags, std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const int length = NarrowLength(codePage, flags, text);
    if (length <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(),
                            length, nullptr, nullptr) != length)
        return std::nullopt;
    return out;
}
} // namespace

namespace wendral
{
std::optional<std::string> WideToUtf8(std::wstring_view text)
{
    return ToNarrow(CP_UTF8, WC_ERR_INVALID_CHARS, text);
}

std::optional<std::wstring> Utf8ToWide(std::string_view text)
{
    if (text.empty())
        return std::wstring();
    const int length = WideLength(text);
    if (length <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), out.data(), length) != length)
        return std::nullopt;
    return out;
}

std::optional<std::string> WideToAnsi(std::wstring_view text)
{
    // Characters the code page lacks become its default character; a broken text fails.
    if (!IsWellFormedUtf16(text))
        return std::nullopt;
    return ToNarrow(CP_ACP, 0, text);
}

bool WideToUtf8(std::wstring_view text, SecureString& out)
{
    out.Clear();
    if (text.empty())
        return true;
    const int length = NarrowLength(CP_UTF8, WC_ERR_INVALID_CHARS, text);
    if (length <= 0)
        return false;
    out.Reserve(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), out.data(), length, nullptr,
                            nullptr) != length)
    {
        out.Clear();
        return false;
    }
    out.SetLength(static_cast<std::size_t>(length));
    return true;
}

bool Utf8ToWide(std::string_view text, SecureWString& out)
{
    out.Clear();
    if (text.empty())
        return true;
    const int length = WideLength(text);
    if (length <= 0)
        return false;
    out.Reserve(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), out.data(), length) != length)
    {
        out.Clear();
        return false;
    }
    out.SetLength(static_cast<std::size_t>(length));
    return true;
}
} // namespace wendral

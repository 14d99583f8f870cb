// Strict text conversions between wchar_t text (UTF-16 on Windows, UTF-32 elsewhere) and
// UTF-8, and the narrow form that the log uses (the ANSI code page on Windows, UTF-8
// elsewhere). A lone surrogate, a code point outside Unicode or an invalid UTF-8 sequence
// fails the whole conversion: callers then leave their attribute unset.
//
// Threads: any thread; no state.
#pragma once

#include "platform/runtime/RuntimeExport.h"
#include "platform/runtime/SecureString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendral
{
WENDRAL_RUNTIME_API std::optional<std::string> WideToUtf8(std::wstring_view text);
WENDRAL_RUNTIME_API std::optional<std::wstring> Utf8ToWide(std::string_view text);
// The log's narrow form of a wide text.
WENDRAL_RUNTIME_API std::optional<std::string> WideToAnsi(std::wstring_view text);

// The same into self-wiping strings: no intermediate copy of the text is left behind.
// On failure the output is empty.
WENDRAL_RUNTIME_API bool WideToUtf8(std::wstring_view text, SecureString& out);
WENDRAL_RUNTIME_API bool Utf8ToWide(std::string_view text, SecureWString& out);

// Widening of 7-bit text (our own keys and literals); other bytes become U+FFFD.
WENDRAL_RUNTIME_API std::wstring AsciiToWide(std::string_view text);

// The narrowed copy of a wide text that holds only 7-bit characters, which is its UTF-8 form
// and its log form alike: a check that costs less than any conversion, for texts that are
// nearly always 7-bit. Writes text.size() bytes, no terminator. False as soon as a character
// is beyond 7 bits (the caller then converts the text in full; `out` holds a part). Inline:
// it runs for attribute after attribute of a notice.
inline bool NarrowSevenBit(std::wstring_view text, char* out)
{
    for (const wchar_t c : text)
    {
        if (static_cast<std::uint32_t>(c) >= 0x80u)
        {
            return false;
        }
        *out++ = static_cast<char>(c);
    }
    return true;
}
// The same into a string whose buffer serves call after call.
inline bool NarrowSevenBit(std::wstring_view text, std::string& out)
{
    out.resize(text.size());
    return NarrowSevenBit(text, out.data());
}
} // namespace wendral

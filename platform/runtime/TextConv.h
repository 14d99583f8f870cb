// Strict text conversions between wchar_t text (UTF-16 on Windows, UTF-32 elsewhere) and
// UTF-8, and the narrow form that the log uses (the ANSI code page on Windows, UTF-8
// elsewhere). A lone surrogate, a code point outside Unicode or an invalid UTF-8 sequence
// fails the whole conversion: callers then leave their attribute unset.
//
// Threads: any thread; no state.
#pragma once

#include "platform/runtime/RuntimeExport.h"
#include "platform/runtime/SecureString.h"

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
} // namespace wendral

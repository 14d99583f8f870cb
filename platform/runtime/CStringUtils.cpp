#include "platform/runtime/CStringUtils.h"

#include <cerrno>
#include <cstdarg>
#include <cwchar>
#include <vector>

std::wstring CStringUtils::formatString(const wchar_t* format, ...)
{
    if (!format)
        return std::wstring();
    // vswprintf does not report the needed size (only -1 when the buffer is short), so the
    // buffer grows until the text fits. A narrow argument that does not convert fails with
    // EILSEQ at any size; the limit covers converters that do not say why they failed.
    constexpr std::size_t kLimit = 1u << 20;
    std::vector<wchar_t> buffer(256);
    while (true)
    {
        va_list args;
        va_start(args, format);
        errno = 0;
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0 && static_cast<std::size_t>(written) < buffer.size())
            return std::wstring(buffer.data(), static_cast<std::size_t>(written));
        if (errno == EILSEQ || buffer.size() >= kLimit)
            return std::wstring();
        buffer.resize(buffer.size() * 4);
    }
}

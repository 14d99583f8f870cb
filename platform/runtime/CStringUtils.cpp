#include "platform/runtime/CStringUtils.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

std::wstring CStringUtils::formatString(const wchar_t* format, ...)
{
    if (!format)
        return std::wstring();
    // vswprintf does not report the needed size (only -1 when the buffer is short), so the
    // buffer grows until the text fits. The limit stops a format that fails for another
    // reason (an unencodable argument) from growing without end.
    constexpr std::size_t kLimit = 1u << 24;
    std::vector<wchar_t> buffer(256);
    while (true)
    {
        va_list args;
        va_start(args, format);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0 && static_cast<std::size_t>(written) < buffer.size())
            return std::wstring(buffer.data(), static_cast<std::size_t>(written));
        if (buffer.size() >= kLimit)
            return std::wstring();
        buffer.resize(buffer.size() * 4);
    }
}

// The conversions that are the same on every platform.
#include "platform/runtime/TextConv.h"

namespace wendral
{
std::wstring AsciiToWide(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        wide += byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xFFFD);
    }
    return wide;
}
} // namespace wendral

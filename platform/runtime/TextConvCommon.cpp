// The conversions that are the same on every platform.
#include "platform/runtime/TextConv.h"

namespace wendral
{
std::wstring AsciiToWide(std::string_view text)
{
    // Sized once and written in one loop without a branch, which the compiler widens: the
    // translator makes every display text through here.
    std::wstring wide(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        wide[i] = byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xFFFD);
    }
    return wide;
}
} // namespace wendral

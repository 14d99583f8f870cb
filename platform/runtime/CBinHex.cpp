/*
 * Converts bytes to hex text and back through buffers the caller owns. Both directions check the
 * arguments first, then answer a size query or a short buffer through outLength, and only then
 * write. A successful conversion leaves outLength as the caller set it.
 */
#include "platform/runtime/CBinHex.h"

namespace
{
constexpr char kDigits[] = "0123456789abcdef";

// Gives -1 for a non-digit; upper case is accepted too, although kDigits writes lower case only.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::uint32_t CBinHex::bin2hex(const unsigned char* bytes, std::uint32_t length, char* out,
                               std::uint32_t& outLength)
{
    if (!bytes && length != 0)
        return CBINHEX_INVALID_ARGUMENT;
    // Two digits a byte and the NUL; larger inputs would not fit the 32-bit size.
    if (length > (0xFFFFFFFFu - 1u) / 2u)
        return CBINHEX_INVALID_ARGUMENT;
    // Cannot wrap: the largest length let through, 0x7FFFFFFF, gives exactly 0xFFFFFFFF.
    const std::uint32_t needed = length * 2u + 1u;
    if (!out)
    {
        outLength = needed;
        return 0;
    }
    if (outLength < needed)
    {
        outLength = needed;
        return CBINHEX_BUFFER_TOO_SMALL;
    }
    for (std::uint32_t i = 0; i < length; ++i)
    {
        // High nibble first: 0xA5 becomes 'a', then '5'.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * length] = '\0';
    return 0;
}

std::uint32_t CBinHex::hex2bin(const char* text, std::uint32_t length, unsigned char* out,
                               std::uint32_t& outLength)
{
    if (!text || length % 2 != 0)
        return CBINHEX_INVALID_ARGUMENT;
    const std::uint32_t needed = length / 2;
    if (!out)
    {
        outLength = needed;
        return 0;
    }
    if (outLength < needed)
    {
        outLength = needed;
        return CBINHEX_BUFFER_TOO_SMALL;
    }
    // Checked in full first, so that a bad digit leaves the output untouched.
    for (std::uint32_t i = 0; i < length; ++i)
    {
        if (DigitValue(text[i]) < 0)
            return CBINHEX_INVALID_DIGIT;
    }
    // No -1 can reach the shift after the check above; "a5" gives (10 << 4) | 5 = 0xA5.
    for (std::uint32_t i = 0; i < needed; ++i)
        out[i] = static_cast<unsigned char>((DigitValue(text[2 * i]) << 4) |
                                            DigitValue(text[2 * i + 1]));
    return 0;
}

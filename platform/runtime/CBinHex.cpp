#include "platform/runtime/CBinHex.h"

#include "platform/runtime/HexDigit.h"

namespace
{
constexpr char kDigits[] = "0123456789abcdef";

using wendral::HexDigitValue;

// The size query and the size check of both directions: without an output buffer the needed
// length is the answer (and the call succeeds), with one too small the call fails; either way
// `outLength` becomes the needed length. True when the caller goes on to write.
bool Room(const void* out, std::uint32_t& outLength, std::uint32_t needed, std::uint32_t& rc)
{
    if (out && outLength >= needed)
        return true;
    rc = out ? CBINHEX_BUFFER_TOO_SMALL : 0;
    outLength = needed;
    return false;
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
    const std::uint32_t needed = length * 2u + 1u;
    std::uint32_t rc = 0;
    if (!Room(out, outLength, needed, rc))
        return rc;
    for (std::uint32_t i = 0; i < length; ++i)
    {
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
    std::uint32_t rc = 0;
    if (!Room(out, outLength, needed, rc))
        return rc;
    // Checked in full first, so that a bad digit leaves the output untouched.
    for (std::uint32_t i = 0; i < length; ++i)
    {
        if (HexDigitValue(text[i]) < 0)
            return CBINHEX_INVALID_DIGIT;
    }
    for (std::uint32_t i = 0; i < needed; ++i)
        out[i] = static_cast<unsigned char>((HexDigitValue(text[2 * i]) << 4) |
                                            HexDigitValue(text[2 * i + 1]));
    return 0;
}

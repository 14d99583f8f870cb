// CBinHex: hex coding of byte strings (lower-case digits, two per byte).
//
// Threads: any thread; no state.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstdint>

constexpr std::uint32_t CBINHEX_BUFFER_TOO_SMALL = 0xFE360006u;
constexpr std::uint32_t CBINHEX_INVALID_ARGUMENT = 0xFE360002u;
constexpr std::uint32_t CBINHEX_INVALID_DIGIT = 0xFE360003u;

class WENDRAL_RUNTIME_API CBinHex
{
public:
    // Writes 2*length digits and a NUL. With `out` null, stores the needed size (NUL
    // included) in outLength and returns 0; with a smaller outLength, stores the needed
    // size and returns CBINHEX_BUFFER_TOO_SMALL. Null bytes with a non-zero length:
    // CBINHEX_INVALID_ARGUMENT.
    static std::uint32_t bin2hex(const unsigned char* bytes, std::uint32_t length, char* out,
                                 std::uint32_t& outLength);
    // Reads `length` digits (an even count) into length/2 bytes. With `out` null, stores
    // the needed byte count and returns 0. A non-hex digit: CBINHEX_INVALID_DIGIT; an odd
    // length or a null text: CBINHEX_INVALID_ARGUMENT; a small buffer: as above.
    static std::uint32_t hex2bin(const char* text, std::uint32_t length, unsigned char* out,
                                 std::uint32_t& outLength);
};

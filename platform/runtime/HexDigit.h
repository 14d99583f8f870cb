// The value of one hexadecimal digit, for the runtime's readers of hexadecimal text (the
// binary-to-hex conversion and the IPv6 address reader). Internal to the runtime library.
//
// Threads: [any thread; no lock] no state.
#pragma once

namespace wendral
{
// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace wendral

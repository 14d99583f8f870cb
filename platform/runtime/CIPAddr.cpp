// Address parsing of our own, so that both builds accept exactly the same texts: dotted
// IPv4 with four decimal parts (no leading zeros, which some parsers read as octal), and
// the IPv6 text forms with at most one "::" and an optional dotted IPv4 tail. Zone ids and
// brackets are not part of an address.
#include "platform/runtime/CIPAddr.h"

#include "platform/runtime/HexDigit.h"

#include <cstring>
#include <string>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

using wendral::HexDigitValue;

// Parses [begin, end) as a dotted quad into out[0..3].
bool ParseIPv4(const char* begin, const char* end, unsigned char* out)
{
    int part = 0;
    const char* p = begin;
    while (part < 4)
    {
        const char* start = p;
        unsigned value = 0;
        while (p < end && IsDigit(*p) && p - start < 3)
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
        const auto digits = p - start;
        if (digits == 0 || value > 255 || (digits > 1 && *start == '0'))
            return false;
        out[part++] = static_cast<unsigned char>(value);
        if (part < 4)
        {
            if (p >= end || *p != '.')
                return false;
            ++p;
        }
    }
    return p == end;
}

// The last step of ParseIPv6: the `filled` bytes parsed, with "::" at `gapAt` (-1: none),
// become sixteen. False when they cannot.
bool ExpandGap(unsigned char (&bytes)[16], int filled, int gapAt)
{
    if (gapAt < 0)
        return filled == 16;
    // "::" stands for at least one group of zeros.
    if (filled > 14)
        return false;
    const int tail = filled - gapAt;
    std::memmove(bytes + 16 - tail, bytes + gapAt, static_cast<std::size_t>(tail));
    std::memset(bytes + gapAt, 0, static_cast<std::size_t>(16 - tail - gapAt));
    return true;
}

// Parses [begin, end) as an IPv6 address into out[0..15].
bool ParseIPv6(const char* begin, const char* end, unsigned char* out)
{
    unsigned char bytes[16] = {};
    int filled = 0; // bytes written so far
    int gapAt = -1; // byte index of "::"
    const char* p = begin;
    // An empty text parses no byte and fails at the end, as a short one does.
    if (p < end && *p == ':')
    {
        // Only "::" may start an address.
        if (end - p < 2 || p[1] != ':')
            return false;
        gapAt = 0;
        p += 2;
    }
    while (p < end)
    {
        if (filled >= 16)
            return false;
        const char* start = p;
        unsigned value = 0;
        while (p < end && HexDigitValue(*p) >= 0 && p - start < 4)
            value = (value << 4) | static_cast<unsigned>(HexDigitValue(*p++));
        if (p == start)
            return false;
        if (p < end && *p == '.')
        {
            // An IPv4 tail takes the last four bytes and ends the text.
            if (filled > 12 || !ParseIPv4(start, end, bytes + filled))
                return false;
            filled += 4;
            p = end;
            break;
        }
        if (p < end && HexDigitValue(*p) >= 0)
            return false; // more than four digits
        bytes[filled++] = static_cast<unsigned char>(value >> 8);
        bytes[filled++] = static_cast<unsigned char>(value & 0xFF);
        if (p == end)
            break;
        if (*p != ':')
            return false;
        ++p;
        if (p < end && *p == ':')
        {
            if (gapAt >= 0)
                return false; // a second "::"
            gapAt = filled;
            ++p;
        }
        else if (p == end)
        {
            return false; // a single trailing ':'
        }
    }
    if (!ExpandGap(bytes, filled, gapAt))
        return false;
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}
} // namespace

CIPAddr::CIPAddr(std::uint32_t& rc, const char* text)
{
    rc = CIPADDR_INVALID_ADDRESS;
    if (!text)
        return;
    const char* end = text + std::strlen(text);
    if (ParseIPv4(text, end, m_bytes))
    {
        m_valid = true;
        m_ipv6 = false;
    }
    else if (ParseIPv6(text, end, m_bytes))
    {
        m_valid = true;
        m_ipv6 = true;
    }
    else
    {
        std::memset(m_bytes, 0, sizeof m_bytes);
        return;
    }
    rc = 0;
}

bool CIPAddr::IsIPv6Address(const char* text)
{
    if (!text)
        return false;
    unsigned char bytes[16];
    return ParseIPv6(text, text + std::strlen(text), bytes);
}

bool CIPAddr::IsIPv6Address(const wchar_t* text)
{
    if (!text)
        return false;
    // Addresses are ASCII; any other character makes the text no address.
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p)
    {
        if (*p <= 0 || *p >= 0x80)
            return false;
        narrow += static_cast<char>(*p);
    }
    return IsIPv6Address(narrow.c_str());
}

// CIPAddr: an IPv4 or IPv6 address parsed from text.
//
// Threads: a value; the static helpers may be called from any thread.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstdint>

constexpr std::uint32_t CIPADDR_INVALID_ADDRESS = 0xFE370002u;

class WENDRAL_RUNTIME_API CIPAddr
{
public:
    // rc is 0 when `text` is a dotted IPv4 address or an IPv6 address (also with an
    // embedded IPv4 tail); CIPADDR_INVALID_ADDRESS otherwise (a null text included).
    CIPAddr(std::uint32_t& rc, const char* text);

    bool isIPv6Addr() const { return m_ipv6; }
    bool isValid() const { return m_valid; }

    // True when the text is a valid IPv6 address.
    static bool IsIPv6Address(const char* text);
    static bool IsIPv6Address(const wchar_t* text);

private:
    bool m_valid = false;
    bool m_ipv6 = false;
    unsigned char m_bytes[16] = {};
};

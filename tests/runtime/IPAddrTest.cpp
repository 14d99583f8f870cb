/*
 * Checks which texts count as an IPv4 or IPv6 address. Each row of one table goes through the
 * constructor, which reports by return code and by isValid(), and through the narrow and wide
 * forms of the static IPv6 check. All of these have to agree on every row.
 */
#include "platform/runtime/CIPAddr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum class Kind
{
    Invalid,
    IPv4,
    IPv6
};

struct AddrCase
{
    const char* text;
    Kind kind;
};

// An IPv6 text has eight groups, and "::" stands for at least one of them: seven groups with "::"
// are accepted, eight are not. A dotted IPv4 tail takes the place of two groups, so six groups and
// a tail fit while seven and a tail do not. Leading zeros in IPv4 parts, surrounding blanks, zone
// suffixes and brackets are refused.
const AddrCase kAddrCases[] = {
    {"192.168.0.1", Kind::IPv4},
    {"0.0.0.0", Kind::IPv4},
    {"255.255.255.255", Kind::IPv4},
    {"256.1.1.1", Kind::Invalid},
    {"1.2.3", Kind::Invalid},
    {"1.2.3.4.5", Kind::Invalid},
    {"01.2.3.4", Kind::Invalid},
    {"1..2.3", Kind::Invalid},
    {"1.2.3.4 ", Kind::Invalid},
    {" 1.2.3.4", Kind::Invalid},
    {"1.2.3.1000", Kind::Invalid},
    {"a.b.c.d", Kind::Invalid},
    {"", Kind::Invalid},
    {"vpn.example.com", Kind::Invalid},
    {"::", Kind::IPv6},
    {"::1", Kind::IPv6},
    {"fe80::1", Kind::IPv6},
    {"1::", Kind::IPv6},
    {"1:2:3:4:5:6:7::", Kind::IPv6},
    {"2001:db8:0:0:0:0:2:1", Kind::IPv6},
    {"2001:DB8::8:800:200C:417A", Kind::IPv6},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", Kind::IPv6},
    {"::ffff:192.0.2.128", Kind::IPv6},
    {"::1.2.3.4", Kind::IPv6},
    {"64:ff9b::192.0.2.33", Kind::IPv6},
    {"1:2:3:4:5:6:1.2.3.4", Kind::IPv6},
    {"1:2:3:4:5:6:7:8:9", Kind::Invalid},
    {"1:2:3:4:5:6:7", Kind::Invalid},
    {"1:2:3:4:5:6:7:8::", Kind::Invalid},
    {"1:2:3:4:5:6:7:1.2.3.4", Kind::Invalid},
    {"1::2::3", Kind::Invalid},
    {":1::2", Kind::Invalid},
    {"1:2:3:4:5:6:7:", Kind::Invalid},
    {":::", Kind::Invalid},
    {"12345::1", Kind::Invalid},
    {"::g", Kind::Invalid},
    {"::1.2.3", Kind::Invalid},
    {"::1.2.3.4:5", Kind::Invalid},
    {"fe80::1%eth0", Kind::Invalid},
    {"[::1]", Kind::Invalid},
    {":", Kind::Invalid},
};

class AddressParsing : public ::testing::TestWithParam<AddrCase>
{
};

TEST_P(AddressParsing, ClassifiesTheText)
{
    const AddrCase& c = GetParam();
    // Starts as a failure value, so a valid address passes only if the constructor writes 0.
    std::uint32_t rc = 1;
    const CIPAddr addr(rc, c.text);
    EXPECT_EQ(rc == 0, c.kind != Kind::Invalid) << c.text;
    EXPECT_EQ(addr.isValid(), c.kind != Kind::Invalid) << c.text;
    if (c.kind != Kind::Invalid)
    {
        EXPECT_EQ(rc, 0u);
        // The family is asked only of a valid address.
        EXPECT_EQ(addr.isIPv6Addr(), c.kind == Kind::IPv6) << c.text;
    }
    else
    {
        EXPECT_EQ(rc, CIPADDR_INVALID_ADDRESS);
    }
    // This check answers false for IPv4 and for invalid text alike.
    EXPECT_EQ(CIPAddr::IsIPv6Address(c.text), c.kind == Kind::IPv6) << c.text;
    std::wstring wide;
    // The rows are plain ASCII, so widening character by character gives the same text.
    for (const char* p = c.text; *p; ++p)
        wide += static_cast<wchar_t>(*p);
    EXPECT_EQ(CIPAddr::IsIPv6Address(wide.c_str()), c.kind == Kind::IPv6) << c.text;
}

INSTANTIATE_TEST_SUITE_P(CIPAddr, AddressParsing, ::testing::ValuesIn(kAddrCases));

TEST(CIPAddr, NullAndNonAsciiTextsAreNoAddress)
{
    // Starts at 0 this time, so the error must come from the constructor.
    std::uint32_t rc = 0;
    const CIPAddr addr(rc, nullptr);
    EXPECT_EQ(rc, CIPADDR_INVALID_ADDRESS);
    EXPECT_FALSE(addr.isValid());
    // The casts select the overload; a bare nullptr would fit both pointer types.
    EXPECT_FALSE(CIPAddr::IsIPv6Address(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(CIPAddr::IsIPv6Address(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(CIPAddr::IsIPv6Address(L"::\u00E9"));
}
} // namespace

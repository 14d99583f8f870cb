/*
 * Checks the conversion between bytes and hex text in both directions. A caller first passes a
 * null output to learn the size, allocates, and calls again with the real buffer. The sizes differ
 * in kind: the encoder counts the terminating NUL, the decoder counts bytes only. One table drives
 * both directions, and separate tests cover short buffers and refused input.
 */
#include "platform/runtime/CBinHex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Used both ways, so the hex text must be in the lower case that the encoder writes.
struct HexCase
{
    std::vector<unsigned char> bytes;
    std::string hex;
};

const HexCase kHexCases[] = {
    {{}, ""},
    {{0x00}, "00"},
    {{0x0F, 0xF0}, "0ff0"},
    {{0x01, 0xAB, 0xCD, 0xEF, 0xFF}, "01abcdefff"},
};

class HexCoding : public ::testing::TestWithParam<HexCase>
{
};

TEST_P(HexCoding, EncodesWithSizeQuery)
{
    const HexCase& c = GetParam();
    std::uint32_t size = 0;
    ASSERT_EQ(
        CBinHex::bin2hex(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), nullptr, size),
        0u);
    // Two digits for each byte and the NUL: the five-byte row needs 11.
    ASSERT_EQ(size, c.hex.size() + 1);
    // Filled with x so that the string comparison succeeds only if the encoder writes the
    // terminator itself.
    std::vector<char> out(size, 'x');
    ASSERT_EQ(CBinHex::bin2hex(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()),
                               out.data(), size),
              0u);
    EXPECT_STREQ(out.data(), c.hex.c_str());
}

TEST_P(HexCoding, DecodesWithSizeQuery)
{
    const HexCase& c = GetParam();
    // A starting value that matches no row shows that the query sets the size and does not depend
    // on it.
    std::uint32_t size = 99;
    ASSERT_EQ(
        CBinHex::hex2bin(c.hex.c_str(), static_cast<std::uint32_t>(c.hex.size()), nullptr, size),
        0u);
    ASSERT_EQ(size, c.bytes.size());
    // The spare byte keeps data() from being null in the empty case, where null would turn the
    // call into another size query. It is cut off again before the comparison.
    std::vector<unsigned char> out(size + 1, 0xEE);
    ASSERT_EQ(
        CBinHex::hex2bin(c.hex.c_str(), static_cast<std::uint32_t>(c.hex.size()), out.data(), size),
        0u);
    out.resize(c.bytes.size());
    EXPECT_EQ(out, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(CBinHex, HexCoding, ::testing::ValuesIn(kHexCases));

TEST(CBinHex, EveryByteValueRoundTrips)
{
    std::vector<unsigned char> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    std::uint32_t hexSize = 0;
    ASSERT_EQ(CBinHex::bin2hex(bytes.data(), 256, nullptr, hexSize), 0u);
    std::string hex(hexSize, '\0');
    ASSERT_EQ(CBinHex::bin2hex(bytes.data(), 256, hex.data(), hexSize), 0u);
    std::vector<unsigned char> back(256);
    std::uint32_t byteSize = 256;
    // 512 digits without the NUL; hexSize itself is 513.
    ASSERT_EQ(CBinHex::hex2bin(hex.c_str(), 512, back.data(), byteSize), 0u);
    EXPECT_EQ(back, bytes);
}

TEST(CBinHex, UpperCaseDigitsAreRead)
{
    unsigned char out[2] = {};
    std::uint32_t size = 2;
    ASSERT_EQ(CBinHex::hex2bin("ABcd", 4, out, size), 0u);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
}

TEST(CBinHex, SmallBufferReportsTheNeededSize)
{
    const unsigned char bytes[3] = {1, 2, 3};
    char text[6];
    std::uint32_t size = sizeof text; // one short of six digits and the NUL
    EXPECT_EQ(CBinHex::bin2hex(bytes, 3, text, size), CBINHEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 7u);

    unsigned char out[2];
    // The decoder follows the same rule: six digits need three bytes, and the size comes back as
    // 3.
    size = sizeof out;
    EXPECT_EQ(CBinHex::hex2bin("010203", 6, out, size), CBINHEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);
}

TEST(CBinHex, BadInputIsRefused)
{
    std::uint32_t size = 0;
    EXPECT_EQ(CBinHex::bin2hex(nullptr, 4, nullptr, size), CBINHEX_INVALID_ARGUMENT);
    // Null is accepted when the length is zero; the empty text still needs one character for its
    // NUL.
    EXPECT_EQ(CBinHex::bin2hex(nullptr, 0, nullptr, size), 0u);
    EXPECT_EQ(size, 1u);

    unsigned char out[4] = {0x11, 0x22, 0x33, 0x44};
    size = sizeof out;
    EXPECT_EQ(CBinHex::hex2bin(nullptr, 2, out, size), CBINHEX_INVALID_ARGUMENT);
    // An odd number of digits is an argument error, while a character that is no hex digit, a
    // space included, is a digit error.
    EXPECT_EQ(CBinHex::hex2bin("abc", 3, out, size), CBINHEX_INVALID_ARGUMENT);
    EXPECT_EQ(CBinHex::hex2bin("0g", 2, out, size), CBINHEX_INVALID_DIGIT);
    // The first pair is valid by itself, so a decoder that stored bytes as it went would leave
    // 0x12 in out[0].
    EXPECT_EQ(CBinHex::hex2bin("12 4", 4, out, size), CBINHEX_INVALID_DIGIT);
    // A refused text leaves the output as it was.
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
}
} // namespace

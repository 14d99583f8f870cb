// The conversions must give the same answers whatever the width of wchar_t: the cases are
// written as code points and turned into UTF-16 or UTF-32 units by the helper below.
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// The wchar_t form of a list of code points (surrogate pairs where wchar_t is 16 bits).
std::wstring Wide(std::initializer_list<char32_t> codePoints)
{
    std::wstring text;
    for (const char32_t cp : codePoints)
    {
        // Only a 16-bit wchar_t needs a pair. For 0x1F600, v is 0xF600: its upper bits (0x3D) give
        // 0xD83D and its low ten bits (0x200) give 0xDE00.
        if (sizeof(wchar_t) == 2 && cp > 0xFFFF)
        {
            const char32_t v = cp - 0x10000;
            text += static_cast<wchar_t>(0xD800 + (v >> 10));
            text += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        }
        else
        {
            text += static_cast<wchar_t>(cp);
        }
    }
    return text;
}

// Raw wchar_t units, for texts that are broken on purpose.
std::wstring Units(std::initializer_list<unsigned long> units)
{
    std::wstring text;
    for (const unsigned long u : units)
        text += static_cast<wchar_t>(u);
    return text;
}

// One text in both encodings. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct ValidCase
{
    const char* name;
    std::wstring wide;
    std::string utf8;
};

std::vector<ValidCase> ValidCases()
{
    // The NUL case passes its length, because a std::string made from the literal alone would end
    // at the first zero byte. 0xFFFF is the last code point that fits three UTF-8 bytes, and
    // 0x10FFFF the last one there is.
    return {
        {"empty", Wide({}), ""},
        {"ascii", Wide({'O', 'K'}), "OK"},
        {"embedded_nul", Wide({'a', 0, 'b'}), std::string("a\0b", 3)},
        {"two_byte", Wide({0xE9}), "\xC3\xA9"},
        {"three_byte", Wide({0x20AC}), "\xE2\x82\xAC"},
        {"last_bmp", Wide({0xFFFF}), "\xEF\xBF\xBF"},
        {"non_bmp", Wide({0x1F600}), "\xF0\x9F\x98\x80"},
        {"last_code_point", Wide({0x10FFFF}), "\xF4\x8F\xBF\xBF"},
        {"mixed", Wide({'a', 0xE9, 0x20AC, 0x1F600, 'z'}),
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
    };
}

class ValidConversion : public ::testing::TestWithParam<ValidCase>
{
};

TEST_P(ValidConversion, BothWays)
{
    const ValidCase& c = GetParam();
    const auto utf8 = wendral::WideToUtf8(c.wide);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(*utf8, c.utf8);
    const auto wide = wendral::Utf8ToWide(c.utf8);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, c.wide);
}

TEST_P(ValidConversion, BothWaysIntoSecureStrings)
{
    const ValidCase& c = GetParam();
    // Starting with old content shows that the conversion replaces the output and does not append
    // to it.
    SecureString utf8("stale");
    ASSERT_TRUE(wendral::WideToUtf8(c.wide, utf8));
    EXPECT_EQ(std::string(utf8.view()), c.utf8);
    SecureWString wide(L"stale");
    ASSERT_TRUE(wendral::Utf8ToWide(c.utf8, wide));
    EXPECT_EQ(std::wstring(wide.view()), c.wide);
}

INSTANTIATE_TEST_SUITE_P(TextConv, ValidConversion, ::testing::ValuesIn(ValidCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct BadUtf8Case
{
    const char* name;
    std::string bytes;
};

// The overlong entries spell a character in more bytes than it needs: C0 AF would decode to 0x2F,
// which is a plain slash. ED A0 80 would give the surrogate 0xD800, and F4 90 80 80 would give
// 0x110000, one past the last code point.
const BadUtf8Case kBadUtf8[] = {
    {"lone_continuation", "\x80"},
    {"invalid_byte", "\xFF"},
    {"truncated_two", "\xC3"},
    {"truncated_three", "\xE2\x82"},
    {"truncated_four", "\xF0\x9F\x98"},
    {"truncated_after_text", "ab\xC3"},
    {"bad_continuation", "\xC3\x28"},
    {"overlong_two", "\xC0\xAF"},
    {"overlong_three", "\xE0\x80\xAF"},
    {"overlong_four", "\xF0\x80\x80\xAF"},
    {"encoded_surrogate", "\xED\xA0\x80"},
    {"beyond_unicode", "\xF4\x90\x80\x80"},
};

class BadUtf8 : public ::testing::TestWithParam<BadUtf8Case>
{
};

TEST_P(BadUtf8, FailsAsAWhole)
{
    // Valid leading text must not come through: for "ab" followed by a lone C3 the first overload
    // gives no value, and the second empties out, so neither the old content nor "ab" is left.
    EXPECT_FALSE(wendral::Utf8ToWide(GetParam().bytes).has_value());
    SecureWString out(L"stale");
    EXPECT_FALSE(wendral::Utf8ToWide(GetParam().bytes, out));
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(TextConv, BadUtf8, ::testing::ValuesIn(kBadUtf8),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct BadWideCase
{
    const char* name;
    std::wstring units;
};

std::vector<BadWideCase> BadWideCases()
{
    // Surrogates are not characters by themselves in UTF-32 either, so these cases must fail for
    // both widths of wchar_t.
    std::vector<BadWideCase> cases = {
        {"lone_high", Units({0xD800})},
        {"lone_low", Units({0xDC00})},
        {"high_between_text", Units({'a', 0xD83D, 'b'})},
        {"reversed_pair", Units({0xDE00, 0xD83D})},
        {"high_at_end", Units({'a', 'b', 0xDBFF})},
    };
    // A 16-bit wchar_t would cut 0x110000 down to 0, which is a valid unit, so these cases make
    // sense only with 32-bit units.
    if (sizeof(wchar_t) == 4)
    {
        cases.push_back({"beyond_unicode", Units({0x110000})});
        cases.push_back({"all_bits", Units({0xFFFFFFFFul})});
    }
    return cases;
}

class BadWide : public ::testing::TestWithParam<BadWideCase>
{
};

TEST_P(BadWide, FailsAsAWhole)
{
    EXPECT_FALSE(wendral::WideToUtf8(GetParam().units).has_value());
    EXPECT_FALSE(wendral::WideToAnsi(GetParam().units).has_value());
    SecureString out("stale");
    EXPECT_FALSE(wendral::WideToUtf8(GetParam().units, out));
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(TextConv, BadWide, ::testing::ValuesIn(BadWideCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TextConv, AnsiFormOfAsciiIsTheText)
{
    const auto ansi = wendral::WideToAnsi(L"Connect to vpn.example.com:443");
    ASSERT_TRUE(ansi.has_value());
    EXPECT_EQ(*ansi, "Connect to vpn.example.com:443");
}

TEST(TextConv, AsciiToWideReplacesOtherBytes)
{
    EXPECT_EQ(wendral::AsciiToWide("Connect"), L"Connect");
    // The input is taken byte by byte and not as UTF-8: the two bytes of 0xE9 give two replacement
    // characters, not one.
    EXPECT_EQ(wendral::AsciiToWide("a\xC3\xA9"), Wide({'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(wendral::AsciiToWide(""), L"");
}

// The narrowed copy stands in for the UTF-8 form of 7-bit text only: a text with any
// character from U+0080 on is refused, whether that character is first, last or a pair.
TEST(TextConv, NarrowSevenBitTakesOnlySevenBitText)
{
    struct Case
    {
        std::wstring text;
        bool narrowed;
    };
    const Case cases[] = {
        {L"", true},
        {L"10.0.0.0/8 any", true},
        {Wide({'a', 0x7F, 'z'}), true},
        {Wide({0x80, 'a'}), false},
        {Wide({'a', 0xE9}), false},
        {Wide({'a', 0x1F600, 'b'}), false},
    };
    for (const Case& c : cases)
    {
        std::string out = "left over from before";
        EXPECT_EQ(wendral::NarrowSevenBit(c.text, out), c.narrowed);
        if (c.narrowed)
        {
            EXPECT_EQ(out, *wendral::WideToUtf8(c.text));
        }
        std::vector<char> buffer(c.text.size() + 1, '#');
        EXPECT_EQ(wendral::NarrowSevenBit(c.text, buffer.data()), c.narrowed);
        // Exactly text.size() bytes at the most: the byte behind them is left alone.
        EXPECT_EQ(buffer.back(), '#');
    }
}

TEST(UITranslator, TheKeyIsTheEnglishText)
{
    EXPECT_EQ(UITranslator::Translate(UITranslator::Connect), L"Connect");
    EXPECT_EQ(UITranslator::Translate(UITranslator::Disconnect), L"Disconnect");
    // This key is also a printf-style format, so a changed placeholder here must match the
    // arguments it is formatted with.
    EXPECT_EQ(UITranslator::Translate(UITranslator::RouteNote), L"Note: %u of %u routes shown");
    EXPECT_EQ(UITranslator::Translate(nullptr), L"");
}
} // namespace

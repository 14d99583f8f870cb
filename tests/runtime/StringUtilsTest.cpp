/*
 * Checks that CStringUtils::formatString turns a wide printf-style format and mixed arguments into
 * exactly the std::wstring expected, for long results and absent formats too.
 */
#include "platform/runtime/CStringUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(CStringUtils, FormatsNarrowAndWideArguments)
{
    // %s takes narrow text here although the format is wide; %ls takes wide text.
    EXPECT_EQ(CStringUtils::formatString(L"%s and %ls", "narrow", L"wide"), L"narrow and wide");
    EXPECT_EQ(CStringUtils::formatString(L"Note: %u of %u routes shown", 10u, 250u),
              L"Note: 10 of 250 routes shown");
    // Width 5 counts the point and the decimal, so 2.5 becomes 002.5.
    EXPECT_EQ(CStringUtils::formatString(L"%d%%, %05.1f, %x", -5, 2.5, 255u), L"-5%, 002.5, ff");
    EXPECT_EQ(CStringUtils::formatString(L"%zu|%lld", static_cast<std::size_t>(7),
                                         static_cast<long long>(-1234567890123LL)),
              L"7|-1234567890123");
}

TEST(CStringUtils, LongResultsGrowTheBuffer)
{
    const std::wstring part(5000, L'w');
    const std::wstring result = CStringUtils::formatString(L"[%ls]", part.c_str());
    EXPECT_EQ(result, L"[" + part + L"]");
}

TEST(CStringUtils, NullOrEmptyFormatGivesEmptyText)
{
    EXPECT_EQ(CStringUtils::formatString(nullptr), L"");
    EXPECT_EQ(CStringUtils::formatString(L""), L"");
}
} // namespace

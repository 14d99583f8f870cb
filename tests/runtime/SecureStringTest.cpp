/*
 * Checks a string class meant for secrets, in its narrow and wide forms, and the wipe function for
 * raw memory. Besides the usual copying, moving and appending, the tests look into the buffers
 * themselves to see that old characters are overwritten with zeros. Those checks take a pointer or
 * the capacity before the operation and scan the memory afterwards, so they depend on the buffer
 * being kept and not freed.
 */
#include "platform/runtime/SecureString.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Builds the same text for either character type; plain ASCII is required, because each character
// is simply cast.
template <typename CharT> std::basic_string<CharT> Text(const char* ascii)
{
    std::basic_string<CharT> text;
    for (const char* p = ascii; *p; ++p)
        text += static_cast<CharT>(*p);
    return text;
}

// Compares with the zero value of the element type, so it serves char, wchar_t and raw bytes. The
// count is in elements and may reach past the text into the unused capacity.
template <typename CharT> bool AllZero(const CharT* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (data[i] != CharT())
            return false;
    }
    return true;
}

// Every behaviour holds for the narrow and the wide form alike.
template <typename CharT> class SecureStrings : public ::testing::Test
{
protected:
    using SecureType = BasicSecureString<CharT>;
    using StdType = std::basic_string<CharT>;
};

using CharTypes = ::testing::Types<char, wchar_t>;
// Gives the typed tests readable suffixes in place of the default index.
struct CharTypeNames
{
    template <typename T> static std::string GetName(int)
    {
        return std::is_same<T, char>::value ? "narrow" : "wide";
    }
};
TYPED_TEST_SUITE(SecureStrings, CharTypes, CharTypeNames);

TYPED_TEST(SecureStrings, HoldsItsText)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    const auto secret = Text<TypeParam>("hunter2");
    const Secure s(secret.c_str());
    EXPECT_EQ(Std(s.c_str()), secret);
    EXPECT_EQ(s.size(), secret.size());
    EXPECT_FALSE(s.empty());
    // A null pointer gives an empty string, and c_str() still leads to a terminator instead of
    // being null.
    const Secure none(static_cast<const TypeParam*>(nullptr));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.c_str()[0], TypeParam());
}

TYPED_TEST(SecureStrings, CopyAndMove)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    const auto secret = Text<TypeParam>("pass phrase");
    Secure original(secret.c_str());
    Secure copy(original);
    EXPECT_EQ(copy.view(), original.view());
    // The copy made above stays independent and is used again below, after the original has been
    // emptied.
    Secure moved(std::move(original));
    EXPECT_EQ(Std(moved.view()), secret);
    EXPECT_TRUE(original.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
    Secure assigned;
    assigned = std::move(moved);
    EXPECT_EQ(Std(assigned.view()), secret);
    // Assigns over a string that already holds text, where the two before it started from empty
    // ones.
    assigned = copy;
    EXPECT_EQ(Std(assigned.view()), secret);
}

TYPED_TEST(SecureStrings, ClearWipesTheBuffer)
{
    using Secure = typename TestFixture::SecureType;
    Secure s(Text<TypeParam>("wipe me").c_str());
    // The scan covers the capacity and one more element for the terminator, so it also reaches
    // space behind the text.
    const std::size_t capacity = s.capacity();
    s.Clear();
    EXPECT_TRUE(s.empty());
    // Clear keeps its buffer, which is what makes reading it afterwards valid.
    ASSERT_NE(s.data(), nullptr);
    EXPECT_TRUE(AllZero(s.data(), capacity + 1));
}

TYPED_TEST(SecureStrings, ReassignmentWipesTheOldText)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    Secure s(Text<TypeParam>("a long old secret").c_str());
    const TypeParam* buffer = s.data();
    s.Assign(Text<TypeParam>("new"));
    // The shorter text reuses the buffer; behind it nothing of the old text is left.
    ASSERT_EQ(s.data(), buffer);
    EXPECT_EQ(Std(s.view()), Text<TypeParam>("new"));
    // The old text had 17 characters and the new one has 3. The scan starts at index 3, the
    // terminator, and runs to the end of the buffer, so a leftover of "a long old secret" would be
    // found.
    EXPECT_TRUE(AllZero(s.data() + 3, s.capacity() + 1 - 3));
}

// The argument is a view into the string's own buffer. Wiping before copying would destroy the
// source; dropping the 7 characters of "prefix-" must leave "rest".
TYPED_TEST(SecureStrings, AssignFromItsOwnText)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    Secure s(Text<TypeParam>("prefix-rest").c_str());
    s.Assign(s.view().substr(7));
    EXPECT_EQ(Std(s.view()), Text<TypeParam>("rest"));
}

TYPED_TEST(SecureStrings, AppendReserveAndSetLength)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    Secure s(Text<TypeParam>("user").c_str());
    s.Append(Text<TypeParam>(":secret"));
    EXPECT_EQ(Std(s.view()), Text<TypeParam>("user:secret"));
    // Reserve discards the current text and provides room for direct writing. The caller fills
    // data() and then calls SetLength, which sets the size and the terminator that the c_str()
    // comparison needs.
    s.Reserve(4);
    EXPECT_TRUE(s.empty());
    ASSERT_GE(s.capacity(), 4u);
    for (int i = 0; i < 4; ++i)
        s.data()[i] = static_cast<TypeParam>('a' + i);
    s.SetLength(4);
    EXPECT_EQ(Std(s.c_str()), Text<TypeParam>("abcd"));
    s.SetLength(100); // beyond the capacity: ignored
    EXPECT_EQ(s.size(), 4u);
}

TYPED_TEST(SecureStrings, GetAndClearFromABuffer)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    auto text = Text<TypeParam>("from the host");
    std::vector<TypeParam> buffer(text.begin(), text.end());
    // The buffer has no terminator, so the length passed in alone decides where the text ends. The
    // source is wiped as part of the call.
    const Secure s = Secure::GetAndClear(buffer.data(), buffer.size());
    EXPECT_EQ(Std(s.view()), text);
    EXPECT_TRUE(AllZero(buffer.data(), buffer.size()));
}

TYPED_TEST(SecureStrings, GetAndClearFromAString)
{
    using Secure = typename TestFixture::SecureType;
    using Std = typename TestFixture::StdType;
    // Longer than any small-string buffer, so that the characters live on the heap; the
    // earlier, longer text must be wiped too.
    auto text = Text<TypeParam>("an earlier text that is longer than the secret itself");
    text.assign(Text<TypeParam>("the secret that goes into the self-wiping string"));
    // Pointer and capacity are noted before the call, because the string is empty afterwards and
    // its size no longer tells how much to scan.
    const TypeParam* data = text.data();
    const std::size_t capacity = text.capacity();
    const auto expected = Text<TypeParam>("the secret that goes into the self-wiping string");
    const Secure s = Secure::GetAndClear(text);
    EXPECT_EQ(Std(s.view()), expected);
    EXPECT_TRUE(text.empty());
    // The same address means that the string still owns the memory scanned next.
    ASSERT_EQ(text.data(), data);
    EXPECT_TRUE(AllZero(data, capacity));
}

// Only the requested bytes may change: after wiping 4 of 8, the fifth still holds 5. A null
// pointer, even with a length, and a length of zero both do nothing.
TEST(SecureWipe, ZeroesAndToleratesNothing)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SecureWipe(bytes, 4);
    EXPECT_TRUE(AllZero(bytes, 4));
    EXPECT_EQ(bytes[4], 5);
    SecureWipe(nullptr, 10);
    SecureWipe(bytes, 0);
    EXPECT_EQ(bytes[4], 5);
}
} // namespace

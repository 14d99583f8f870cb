/*
 * Checks CDataCrypt's encryption and its narrow and wide decryption against the buffer protocol: a
 * call with a null buffer reports the size, and a second call with that much room does the work.
 * The helpers Encrypt and DecryptAs make both calls, so most tests read as a round trip from text
 * to bytes and back. The DataCrypt fixture builds a fresh object for each test, and two
 * parameterised suites on top of it run a table of texts and a table of damages. The construction
 * tests stand apart because they steer the constructor through an environment variable, which has
 * to be set before the object is built.
 */
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/runtime/TextConv.h"
#include "tests/runtime/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Encrypts through the size query, as the module does.
Bytes Encrypt(CDataCrypt& crypt, const char* clear)
{
    std::uint32_t size = 0;
    EXPECT_EQ(crypt.EncryptString(clear, nullptr, size), CDATACRYPT_BUFFER_TOO_SMALL);
    Bytes out(size);
    std::uint32_t written = size;
    EXPECT_EQ(crypt.EncryptString(clear, out.data(), written), 0u);
    // The module hex-codes the size that the query reported: it must be the size written.
    EXPECT_EQ(written, size);
    return out;
}

// DecryptString's two calls into `clear` (as char or wchar_t text); `queried` gets the size
// that the first call asked for.
template <typename Char>
std::uint32_t DecryptAs(CDataCrypt& crypt, const Bytes& data, std::basic_string<Char>& clear,
                        std::uint32_t* queried = nullptr)
{
    const auto length = static_cast<std::uint32_t>(data.size());
    std::uint32_t size = 0;
    const std::uint32_t rc =
        crypt.DecryptString(data.data(), length, static_cast<Char*>(nullptr), size);
    // Any other code ends the attempt here, so for input the query rejects the caller gets the
    // query's code, with `clear` and `queried` left as they were.
    if (rc != CDATACRYPT_BUFFER_TOO_SMALL)
        return rc;
    if (queried)
        *queried = size;
    // The filler keeps a buffer that was never written from passing for an empty text.
    std::vector<Char> out(size, Char('x'));
    std::uint32_t room = size;
    const std::uint32_t rc2 = crypt.DecryptString(data.data(), length, out.data(), room);
    // Assigned on success alone, so callers can preset `clear` and see afterwards whether a failed
    // decryption touched it.
    if (rc2 == 0)
        clear.assign(out.data());
    return rc2;
}

std::uint32_t DecryptNarrow(CDataCrypt& crypt, const Bytes& data, std::string& clear)
{
    return DecryptAs(crypt, data, clear);
}

std::uint32_t DecryptWide(CDataCrypt& crypt, const Bytes& data, std::wstring& clear,
                          std::uint32_t* queried = nullptr)
{
    return DecryptAs(crypt, data, clear, queried);
}

class DataCrypt : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an object
    // that failed to initialise.
    void SetUp() override { ASSERT_EQ(m_rc, 0u); }

    // Must stay declared before m_crypt: members are initialised in declaration order, and the
    // constructor reports through this reference. In the other order the initial 1 would overwrite
    // the result. Starting at 1 also proves that the constructor stores its 0.
    std::uint32_t m_rc = 1;
    CDataCrypt m_crypt{m_rc};
};

struct TextCase
{
    const char* name;
    std::string utf8;
};

// The format_like text would come back changed if it were ever used as a format string. The
// non_ascii text holds UTF-8 characters of two, three and four bytes.
const TextCase kTexts[] = {
    {"empty", ""},
    {"ascii", "hunter2"},
    {"format_like", "100%s %n %x"},
    {"non_ascii", "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"long", std::string(5000, 'k')},
};

class RoundTrip : public DataCrypt, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(RoundTrip, NarrowForm)
{
    const std::string& text = GetParam().utf8;
    const Bytes data = Encrypt(m_crypt, text.c_str());
    EXPECT_GT(data.size(), text.size()); // cipher text and its tag
    // The preset text makes the empty case meaningful: the result has to be overwritten with "".
    std::string clear = "stale";
    ASSERT_EQ(DecryptNarrow(m_crypt, data, clear), 0u);
    EXPECT_EQ(clear, text);
}

TEST_P(RoundTrip, WideForm)
{
    const std::string& text = GetParam().utf8;
    const Bytes data = Encrypt(m_crypt, text.c_str());
    std::wstring clear;
    std::uint32_t queried = 0;
    ASSERT_EQ(DecryptWide(m_crypt, data, clear, &queried), 0u);
    const auto expected = wendral::Utf8ToWide(text);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(clear, *expected);
    // Large enough for either form.
    EXPECT_GE(queried, text.size() + 1);
    // With a 16-bit wchar_t the non_ascii text has 19 UTF-8 bytes but 13 wide units, so the narrow
    // form needs 20 elements and the wide form 14; the one reported size has to cover both.
    EXPECT_GE(queried, expected->size() + 1);
}

// The names become part of the test names, so GoogleTest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(CDataCrypt, RoundTrip, ::testing::ValuesIn(kTexts),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DataCrypt, SameTextEncryptsDifferentlyEachTime)
{
    EXPECT_NE(Encrypt(m_crypt, "same"), Encrypt(m_crypt, "same"));
}

TEST_F(DataCrypt, AnotherObjectOfTheProcessDecrypts)
{
    const Bytes data = Encrypt(m_crypt, "shared between objects");
    std::uint32_t rc = 1;
    // Built while m_crypt is still alive; what decryption needs therefore cannot belong to a
    // single object.
    CDataCrypt other(rc);
    ASSERT_EQ(rc, 0u);
    std::string clear;
    ASSERT_EQ(DecryptNarrow(other, data, clear), 0u);
    EXPECT_EQ(clear, "shared between objects");
}

TEST_F(DataCrypt, NarrowBufferProtocol)
{
    const Bytes data = Encrypt(m_crypt, "abc");
    const auto size = static_cast<std::uint32_t>(data.size());
    char out[8];
    std::uint32_t room = 3; // one short of the text and its NUL
    EXPECT_EQ(m_crypt.DecryptString(data.data(), size, out, room), CDATACRYPT_BUFFER_TOO_SMALL);
    // The size argument works both ways: it went in as the room of 3 and comes back as the need,
    // three characters plus the NUL.
    EXPECT_EQ(room, 4u);
    room = 4;
    ASSERT_EQ(m_crypt.DecryptString(data.data(), size, out, room), 0u);
    EXPECT_STREQ(out, "abc");
}

TEST_F(DataCrypt, EncryptBufferProtocol)
{
    std::uint32_t needed = 0;
    ASSERT_EQ(m_crypt.EncryptString("abc", nullptr, needed), CDATACRYPT_BUFFER_TOO_SMALL);
    ASSERT_GT(needed, 3u);
    Bytes out(needed);
    std::uint32_t room = needed - 1;
    EXPECT_EQ(m_crypt.EncryptString("abc", out.data(), room), CDATACRYPT_BUFFER_TOO_SMALL);
    EXPECT_EQ(room, needed);
}

TEST_F(DataCrypt, WideBufferTooSmallReportsTheSize)
{
    const Bytes data = Encrypt(m_crypt, "\xE2\x82\xAC\xE2\x82\xAC"); // two three-byte characters
    const auto size = static_cast<std::uint32_t>(data.size());
    wchar_t out[8];
    std::uint32_t room = 2; // the two characters, not the NUL
    EXPECT_EQ(m_crypt.DecryptString(data.data(), size, out, room), CDATACRYPT_BUFFER_TOO_SMALL);
    // The reported size follows the UTF-8 length, 6 bytes plus the NUL, although three wide
    // elements are enough, as the next call shows. It is an upper bound for the wide form, not the
    // exact need.
    EXPECT_EQ(room, 7u);
    room = 3;
    ASSERT_EQ(m_crypt.DecryptString(data.data(), size, out, room), 0u);
    EXPECT_EQ(std::wstring(out), std::wstring(2, static_cast<wchar_t>(0x20AC)));
}

TEST_F(DataCrypt, ClearTextThatIsNoUtf8HasNoWideForm)
{
    // 0xE9 opens a three-byte UTF-8 sequence that never continues. The narrow form hands the bytes
    // back unconverted, while the wide form has to convert them and fails.
    const Bytes data = Encrypt(m_crypt, "caf\xE9");
    std::wstring wide;
    EXPECT_EQ(DecryptWide(m_crypt, data, wide), CDATACRYPT_DECRYPT_FAILED);
    std::string narrow;
    ASSERT_EQ(DecryptNarrow(m_crypt, data, narrow), 0u);
    EXPECT_EQ(narrow, "caf\xE9");
}

// Every kind of damage must fail both the size query and the decryption, in both forms.
struct Damage
{
    const char* name;
    void (*apply)(Bytes&);
};

const Damage kDamages[] = {
    {"first_byte_flipped", [](Bytes& b) { b.front() ^= 0x01; }},
    {"middle_byte_flipped", [](Bytes& b) { b[b.size() / 2] ^= 0x80; }},
    {"last_byte_flipped", [](Bytes& b) { b.back() ^= 0x40; }},
    {"last_byte_dropped", [](Bytes& b) { b.pop_back(); }},
    {"cut_to_ten_bytes", [](Bytes& b) { b.resize(10); }},
    {"byte_appended", [](Bytes& b) { b.push_back(0); }},
    {"all_zero", [](Bytes& b) { b.assign(b.size(), 0); }},
};

class Damaged : public DataCrypt, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(Damaged, DecryptionFails)
{
    Bytes data = Encrypt(m_crypt, "a secret that must not come back");
    GetParam().apply(data);
    std::string narrow = "untouched";
    EXPECT_EQ(DecryptNarrow(m_crypt, data, narrow), CDATACRYPT_DECRYPT_FAILED);
    EXPECT_EQ(narrow, "untouched");
    std::wstring wide;
    EXPECT_EQ(DecryptWide(m_crypt, data, wide), CDATACRYPT_DECRYPT_FAILED);
    // Also with a buffer large enough for anything.
    std::vector<char> out(256, 'x');
    // The undamaged text needs 33 bytes, so a lack of room cannot be the cause of the failure.
    // This call also reaches decryption with a real buffer, which DecryptAs does not do once its
    // query has failed.
    std::uint32_t room = 256;
    EXPECT_EQ(m_crypt.DecryptString(data.data(), static_cast<std::uint32_t>(data.size()),
                                    out.data(), room),
              CDATACRYPT_DECRYPT_FAILED);
}

INSTANTIATE_TEST_SUITE_P(CDataCrypt, Damaged, ::testing::ValuesIn(kDamages),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DataCrypt, EmptyAndNullInputs)
{
    std::uint32_t size = 0;
    EXPECT_EQ(m_crypt.EncryptString(nullptr, nullptr, size), CDATACRYPT_INVALID_ARGUMENT);
    EXPECT_EQ(m_crypt.DecryptString(nullptr, 10, static_cast<char*>(nullptr), size),
              CDATACRYPT_INVALID_ARGUMENT);
    EXPECT_EQ(m_crypt.DecryptString(nullptr, 10, static_cast<wchar_t*>(nullptr), size),
              CDATACRYPT_INVALID_ARGUMENT);
    // A valid pointer with length 0 counts as data that does not decrypt, unlike a null pointer,
    // which is an invalid argument.
    const unsigned char nothing[1] = {0};
    EXPECT_EQ(m_crypt.DecryptString(nothing, 0, static_cast<char*>(nullptr), size),
              CDATACRYPT_DECRYPT_FAILED);
}

TEST_F(DataCrypt, UsableFromSeveralThreadsAtOnce)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [this, t, &failures]
            {
                for (int i = 0; i < 50; ++i)
                {
                    // Each text is unique to its thread and round, so a result mixed up between
                    // threads shows in the comparison.
                    const std::string text =
                        "thread " + std::to_string(t) + " text " + std::to_string(i);
                    std::uint32_t size = 0;
                    if (m_crypt.EncryptString(text.c_str(), nullptr, size) !=
                        CDATACRYPT_BUFFER_TOO_SMALL)
                    {
                        ++failures;
                        continue;
                    }
                    Bytes data(size);
                    std::string clear;
                    if (m_crypt.EncryptString(text.c_str(), data.data(), size) != 0 ||
                        DecryptNarrow(m_crypt, data, clear) != 0 || clear != text)
                        ++failures;
                }
            });
    // The threads use `failures` and the fixture by reference, so they have to end before the
    // count is read and the test returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(CDataCryptConstruction, ForcedFailure)
{
    testenv::Set("WENDRAL_DATACRYPT_FAIL", "1");
    std::uint32_t rc = 0;
    CDataCrypt failed(rc);
    // Reset at once, so that the later construction in this test, and other tests, do not fail as
    // well.
    testenv::Set("WENDRAL_DATACRYPT_FAIL", nullptr);
    EXPECT_EQ(rc, CDATACRYPT_INIT_FAILED);
    // An object that failed refuses to work instead of crashing.
    std::uint32_t size = 0;
    EXPECT_EQ(failed.EncryptString("x", nullptr, size), CDATACRYPT_INIT_FAILED);
    const unsigned char data[64] = {};
    // The initialisation code wins over CDATACRYPT_DECRYPT_FAILED, although these bytes are no
    // output of EncryptString.
    EXPECT_EQ(failed.DecryptString(data, sizeof data, static_cast<char*>(nullptr), size),
              CDATACRYPT_INIT_FAILED);

    rc = 1;
    CDataCrypt working(rc);
    EXPECT_EQ(rc, 0u);
}

TEST(CDataCryptConstruction, OtherValuesDoNotFail)
{
    // The variable being present is not enough to force the failure; its value counts.
    testenv::Set("WENDRAL_DATACRYPT_FAIL", "0");
    std::uint32_t rc = 1;
    CDataCrypt crypt(rc);
    testenv::Set("WENDRAL_DATACRYPT_FAIL", nullptr);
    EXPECT_EQ(rc, 0u);
}
} // namespace

// Sensitive-text protection: Encrypt and Decrypt with their buffer protocol and guards,
// the module's own encryptString / decryptString, and the missing data-protection object.
#include "tests/support/ModuleFixture.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    // Keeps only the pointer to the name, so the name must outlive the object; a string literal
    // does.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
#if defined(_WIN32)
        _putenv_s(name, value);
#else
        setenv(name, value, 1);
#endif
    }
    // Removes the variable; a value it had before the constructor ran is not brought back.
    ~ScopedEnv()
    {
#if defined(_WIN32)
        // On Windows, setting an empty value removes the variable.
        _putenv_s(m_name, "");
#else
        unsetenv(m_name);
#endif
    }
    // A copy would remove the variable as soon as the first of the two objects is destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
};

// An empty text counts as not hex, so a call that produced nothing cannot pass the check.
bool IsHex(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

class CryptTest : public ModuleFixture
{
protected:
    // Encrypt and Decrypt need the data-protection object, which does not exist before Start. A
    // failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ModuleFixture::SetUp();
        ASSERT_EQ(Start(), PRESENTATION_OK);
    }
};

TEST_F(CryptTest, EncryptFollowsTheBufferProtocol)
{
    const char* clear = "s3cret pass";
    uint32_t size = 0;
    // A null output asks for the size needed. The length argument does not limit the clear text:
    // 99 here and 0 below lead to the same size for an 11-character text.
    ASSERT_EQ(Module().Encrypt(clear, 99, nullptr, &size), PRESENTATION_BUFFER_TOO_SMALL);
    ASSERT_GT(size, 1u);
    const uint32_t hexSize = size;

    // One byte short is the boundary case: the call must fail and write the full size back over
    // the smaller one.
    std::string small(hexSize - 1, '#');
    size = hexSize - 1;
    EXPECT_EQ(Module().Encrypt(clear, 0, &small[0], &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, hexSize);

    std::string exact(hexSize, '#');
    size = hexSize;
    ASSERT_EQ(Module().Encrypt(clear, 0, &exact[0], &size), PRESENTATION_OK);
    EXPECT_EQ(size, hexSize) << "the size is left alone on success";
    const std::string hex(exact.c_str());
    // The reported size counts the terminating NUL, so the hex text is exactly one shorter.
    EXPECT_EQ(hex.size() + 1, hexSize);
    EXPECT_TRUE(IsHex(hex)) << hex;
    EXPECT_EQ(hex.find("s3cret"), std::string::npos);
}

TEST_F(CryptTest, DecryptFollowsTheBufferProtocol)
{
    const std::string hex = EncryptForHost("s3cret pass");
    const auto length = static_cast<uint32_t>(hex.size());

    // With a null output, the incoming size is ignored: 777 would be ample, yet the call still
    // reports the size needed.
    uint32_t size = 777;
    ASSERT_EQ(Module().Decrypt(hex.c_str(), length, nullptr, &size), PRESENTATION_BUFFER_TOO_SMALL);
    // The 11 characters and the NUL need at least 12 bytes; the reported size may be larger, hence
    // no test for equality.
    ASSERT_GE(size, 12u);
    const uint32_t needed = size;

    std::string small(needed - 1, '#');
    size = needed - 1;
    EXPECT_EQ(Module().Decrypt(hex.c_str(), length, &small[0], &size),
              PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(small[0], '\0') << "the output is emptied first";

    std::string exact(needed, '#');
    size = needed;
    ASSERT_EQ(Module().Decrypt(hex.c_str(), length, &exact[0], &size), PRESENTATION_OK);
    // On success the size still holds the buffer size, not the length of the text, so callers find
    // the end by the NUL.
    EXPECT_EQ(size, needed);
    EXPECT_STREQ(exact.c_str(), "s3cret pass");
}

TEST_F(CryptTest, RoundTripKeepsAnyUtf8Text)
{
    // Covers one byte, multi-byte characters, a long text and an empty one, which must also
    // survive the round trip.
    for (const std::string& clear :
         {std::string("a"), std::string("p\xC3\xA4ss w\xC3\xB6rd \xE2\x82\xAC"),
          std::string(300, 'z'), std::string()})
        EXPECT_EQ(DecryptForHost(EncryptForHost(clear)), clear);
}

TEST_F(CryptTest, DecryptIgnoresAnOddLastDigit)
{
    const std::string hex = EncryptForHost("odd");
    // Two hex digits make one byte, so the added "7" has no partner and is dropped, leaving the
    // original bytes intact.
    const std::string odd = hex + "7";
    EXPECT_EQ(DecryptForHost(odd), "odd");
}

TEST_F(CryptTest, DecryptReadsNoFurtherThanTheTextWhateverLengthIsGiven)
{
    const std::string hex = EncryptForHost("bounded");
    // The text sits at the end of its own allocation: a read past the NUL would be caught
    // by the address sanitizer.
    auto exact = std::make_unique<char[]>(hex.size() + 1);
    std::memcpy(exact.get(), hex.c_str(), hex.size() + 1);
    uint32_t size = 0;
    // The length is only an upper limit; reading stops at the NUL even when the limit is the
    // largest 32-bit value.
    ASSERT_EQ(Module().Decrypt(exact.get(), 0xFFFFFFFFu, nullptr, &size),
              PRESENTATION_BUFFER_TOO_SMALL);
    std::string out(size, '#');
    ASSERT_EQ(Module().Decrypt(exact.get(), 0xFFFFFFFFu, &out[0], &size), PRESENTATION_OK);
    EXPECT_STREQ(out.c_str(), "bounded");
    // A shorter length than the text cuts it: no longer the protected form.
    size = static_cast<uint32_t>(out.size());
    // Two digits fewer is one whole byte fewer, so the hex still converts and it is the decryption
    // that refuses it.
    EXPECT_EQ(Module().Decrypt(exact.get(), static_cast<uint32_t>(hex.size() - 2), &out[0], &size),
              PRESENTATION_WRONG_STATE);
    EXPECT_EQ(out[0], '\0');
}

TEST_F(CryptTest, DecryptRefusesWhatIsNotProtectedText)
{
    // Each text fails at a different step: "zz00" is not hex, while the second converts to bytes
    // that do not decrypt. The operation is the expected start of the logged message and tells the
    // two failures apart.
    struct
    {
        const char* text;
        const char* operation;
    } const cases[] = {
        {"zz00", "CBinHex::hex2bin"},
        {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00112233",
         "CDataCrypt::DecryptString"},
    };
    for (const auto& c : cases)
    {
        // Size and output are set afresh for each case, so the emptied buffer can only come from
        // the call just made.
        uint32_t size = 16;
        char out[16] = "previous";
        EXPECT_EQ(Module().Decrypt(c.text, static_cast<uint32_t>(std::strlen(c.text)), out, &size),
                  PRESENTATION_WRONG_STATE)
            << c.text;
        EXPECT_EQ(out[0], '\0');
        bool logged = false;
        for (const LogRecord& r : Logs())
            logged = logged || (r.function == "CVpnQuorlin::Decrypt" && r.importance == LOG_ERROR &&
                                r.message.rfind(c.operation, 0) == 0);
        EXPECT_TRUE(logged) << c.operation;
    }
}

// Only the text and the size pointer are mandatory. A null output on its own is a size query, not
// an error.
TEST_F(CryptTest, NullTextOrSizeIsRefused)
{
    char out[8];
    uint32_t size = sizeof(out);
    EXPECT_EQ(Module().Encrypt(nullptr, 0, out, &size), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(Module().Encrypt("x", 1, out, nullptr), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(Module().Decrypt(nullptr, 4, out, &size), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(Module().Decrypt("0011", 4, out, nullptr), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(Module().Decrypt(nullptr, 4, nullptr, nullptr), PRESENTATION_NULL_POINTER);
}

TEST_F(CryptTest, ModuleHelpersRoundTripWideText)
{
    const std::wstring clear = L"Gr\u00FC\u00DFe \u20AC pin 1234";
    std::string protectedText = "stale";
    ASSERT_EQ(CVpnQuorlinTestAccess::encryptString(Module(), clear, protectedText),
              PRESENTATION_OK);
    EXPECT_TRUE(IsHex(protectedText)) << protectedText;

    // Widening character by character is correct only because the protected text is plain ASCII
    // hex.
    std::wstring wide(protectedText.begin(), protectedText.end());
    // The braces matter: with parentheses this line would declare a function.
    SecureWString text{std::wstring_view(wide)};
    // Decrypts in place: the object goes in holding the hex form and comes out holding the clear
    // text.
    ASSERT_EQ(CVpnQuorlinTestAccess::decryptString(Module(), text), PRESENTATION_OK);
    EXPECT_EQ(std::wstring(text.c_str()), clear);
    // The host reads the same form.
    EXPECT_EQ(DecryptForHost(protectedText), "Gr\xC3\xBC\xC3\x9F"
                                             "e \xE2\x82\xAC pin 1234");
}

TEST_F(CryptTest, EncryptStringOfTextThatDoesNotConvertFailsCleanly)
{
    std::wstring broken = L"ab";
    broken += static_cast<wchar_t>(0xD800); // a lone surrogate has no UTF-8 form
    std::string protectedText = "stale";
    // The failed conversion surfaces as the null-pointer code, and the output is emptied so that a
    // caller cannot mistake the stale value for a result.
    EXPECT_EQ(CVpnQuorlinTestAccess::encryptString(Module(), broken, protectedText),
              PRESENTATION_NULL_POINTER);
    EXPECT_TRUE(protectedText.empty());
    bool logged = false;
    // Searching backwards from position 0 can match only at the start, so this tests the message
    // prefix.
    for (const LogRecord& r : Logs())
        logged = logged || (r.function == "CVpnQuorlin::encryptString" &&
                            r.message.rfind("CVpnQuorlin::Encrypt", 0) == 0);
    EXPECT_TRUE(logged);
}

TEST_F(CryptTest, DecryptStringFailureLeavesTheTextAlone)
{
    SecureWString text{std::wstring_view(L"not protected")};
    // Unlike Decrypt, which empties its output on failure, the in-place helper replaces the text
    // only on success.
    EXPECT_EQ(CVpnQuorlinTestAccess::decryptString(Module(), text), PRESENTATION_WRONG_STATE);
    EXPECT_EQ(std::wstring(text.c_str()), L"not protected");
    bool logged = false;
    for (const LogRecord& r : Logs())
        logged = logged || (r.function == "CVpnQuorlin::decryptString" &&
                            r.message.rfind("CVpnQuorlin::Decrypt", 0) == 0);
    EXPECT_TRUE(logged);
}

// Does not derive from CryptTest, whose SetUp would start the module before the tests could
// arrange for the object to be missing.
class NoDataProtectionTest : public ModuleFixture
{
};

TEST_F(NoDataProtectionTest, EveryEncryptAndDecryptReturnsMinusSix)
{
    {
        // The variable is needed only while Start runs. The calls after this block still fail, so
        // the object is not created later on demand.
        ScopedEnv fail("WENDRAL_DATACRYPT_FAIL", "1");
        ASSERT_EQ(Start(), PRESENTATION_OK) << "Start goes on without data protection";
    }
    bool logged = false;
    for (const LogRecord& r : Logs())
        logged =
            logged || (r.function == "CVpnQuorlin::loadDataCrypt" && r.importance == LOG_ERROR &&
                       r.message.rfind("CDataCrypt::CDataCrypt", 0) == 0);
    EXPECT_TRUE(logged);

    uint32_t size = 0;
    EXPECT_EQ(Module().Encrypt("x", 1, nullptr, &size), PRESENTATION_MISSING_ARGUMENT);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unexpected Encrypt call when DataCrypt is NULL"));
    size = 5;
    // A size query that cannot be answered reports 0, so the 5 passed in is not taken for a size
    // needed.
    EXPECT_EQ(Module().Decrypt("0011", 4, nullptr, &size), PRESENTATION_MISSING_ARGUMENT);
    EXPECT_EQ(size, 0u) << "the output is cleared before the check";
    // With a real buffer it is the text that gets emptied, so "abc" must not remain readable after
    // the failure.
    char out[4] = "abc";
    size = sizeof(out);
    EXPECT_EQ(Module().Decrypt("0011", 4, out, &size), PRESENTATION_MISSING_ARGUMENT);
    EXPECT_EQ(out[0], '\0');
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unexpected Decrypt call when DataCrypt is NULL."));

    std::string protectedText;
    // The module's helper passes on the code from Encrypt unchanged.
    EXPECT_EQ(CVpnQuorlinTestAccess::encryptString(Module(), L"x", protectedText),
              PRESENTATION_MISSING_ARGUMENT);
}

// Before Start the calls return the same code as after a failed creation, so a host sees one error
// for both.
TEST_F(NoDataProtectionTest, BeforeStartThereIsNoDataProtection)
{
    uint32_t size = 0;
    EXPECT_EQ(Module().Encrypt("x", 1, nullptr, &size), PRESENTATION_MISSING_ARGUMENT);
    EXPECT_EQ(Module().Decrypt("00", 2, nullptr, &size), PRESENTATION_MISSING_ARGUMENT);
}
} // namespace

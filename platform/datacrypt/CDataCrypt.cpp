// The buffer protocol of CDataCrypt over the platform's back end. Decrypted text only ever
// lives in self-wiping strings and in the caller's buffer.
#include "platform/datacrypt/CDataCrypt.h"

#include "platform/datacrypt/DataCryptBackend.h"
#include "platform/runtime/TextConv.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// Puts argument checks and the size negotiation in front of the back end, which does the
// encryption itself. The constructor records in the state whether the back end came up, and each
// encrypt or decrypt call tests that flag first. The flag is written only during construction, so
// later calls read it without a lock. Both decrypt forms unprotect the whole input before they
// look at the output buffer.
struct CDataCrypt::State
{
    bool ready = false;
};

namespace
{
// The clear text of `data` for both forms of DecryptString: 0, or the code of the failure.
std::uint32_t Unprotect(bool ready, const unsigned char* data, std::uint32_t dataSize,
                        SecureString& clear)
{
    if (!ready)
        return CDATACRYPT_INIT_FAILED;
    if (!data)
        return CDATACRYPT_INVALID_ARGUMENT;
    return datacrypt::BackendUnprotect(data, dataSize, clear);
}

// The clear text's `count` units and its NUL into the caller's buffer. A missing or short
// buffer fails, and is told `needed`, which may be more than the text needs but is never
// less (the wide form's UTF-8 byte count bounds its unit count).
template <typename Char>
std::uint32_t CopyOut(const Char* text, std::size_t count, std::uint32_t needed, Char* out,
                      std::uint32_t& outSize)
{
    if (!out || outSize < count + 1)
    {
        outSize = needed;
        return CDATACRYPT_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, text, (count + 1) * sizeof(Char));
    outSize = static_cast<std::uint32_t>(count + 1);
    return 0;
}

// Both forms of DecryptString: the clear text as UTF-8 (char) or as wchar_t text.
template <typename Char>
std::uint32_t Decrypt(bool ready, const unsigned char* data, std::uint32_t dataSize, Char* out,
                      std::uint32_t& outSize)
{
    SecureString clear;
    const std::uint32_t rc = Unprotect(ready, data, dataSize, clear);
    if (rc != 0)
        return rc;
    // The UTF-8 byte count bounds the wchar_t count: one UTF-8 byte at least per unit.
    const std::uint32_t needed = static_cast<std::uint32_t>(clear.size()) + 1u;
    if constexpr (std::is_same_v<Char, char>)
    {
        return CopyOut(clear.c_str(), clear.size(), needed, out, outSize);
    }
    else
    {
        if (!out) // the size query: no conversion needed
            return CopyOut(L"", 0, needed, out, outSize);
        SecureWString wide;
        if (!wendral::Utf8ToWide(clear.view(), wide))
            return CDATACRYPT_DECRYPT_FAILED;
        return CopyOut(wide.c_str(), wide.size(), needed, out, outSize);
    }
}
} // namespace

CDataCrypt::CDataCrypt(std::uint32_t& rc) : m_state(std::make_unique<State>())
{
    // Lets tests take the path of a platform without usable data protection.
    const char* fail = std::getenv("WENDRAL_DATACRYPT_FAIL");
    // Only the exact value "1" counts. Returning here leaves ready false, so later calls on this
    // object fail too.
    if (fail && std::strcmp(fail, "1") == 0)
    {
        rc = CDATACRYPT_INIT_FAILED;
        return;
    }
    rc = datacrypt::BackendInit();
    m_state->ready = rc == 0;
}

CDataCrypt::~CDataCrypt() = default;

std::uint32_t CDataCrypt::EncryptString(const char* clear, unsigned char* out,
                                        std::uint32_t& outSize)
{
    if (!m_state->ready)
        return CDATACRYPT_INIT_FAILED;
    if (!clear)
        return CDATACRYPT_INVALID_ARGUMENT;
    return datacrypt::BackendProtect(reinterpret_cast<const unsigned char*>(clear),
                                     std::strlen(clear), out, outSize);
}

std::uint32_t CDataCrypt::DecryptString(const unsigned char* data, std::uint32_t dataSize,
                                        wchar_t* out, std::uint32_t& outSize)
{
    return Decrypt(m_state->ready, data, dataSize, out, outSize);
}

std::uint32_t CDataCrypt::DecryptString(const unsigned char* data, std::uint32_t dataSize,
                                        char* out, std::uint32_t& outSize)
{
    return Decrypt(m_state->ready, data, dataSize, out, outSize);
}

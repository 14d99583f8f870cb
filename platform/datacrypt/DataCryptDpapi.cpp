// DPAPI back end: CryptProtectData for the current user, with random per-process entropy
// so that only this process reads what it protected. Never shows UI.
//
// Encrypted form: the DPAPI blob followed by an HMAC-SHA256 of it under a random
// per-process key. DPAPI itself authenticates the encrypted text but not every byte of its
// blob (and ignores bytes appended to it); the tag makes any change to the input fail, as
// it does on the other platforms.
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/datacrypt/DataCryptBackend.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
constexpr std::size_t kTagSize = 32;

unsigned char g_entropy[32];
unsigned char g_macKey[32];
BCRYPT_ALG_HANDLE g_hmac = nullptr; // kept for the life of the process
DWORD g_hashObjectSize = 0;
bool g_ready = false;
std::once_flag g_once;

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

void Setup()
{
    if (!Succeeded(BCryptGenRandom(nullptr, g_entropy, sizeof g_entropy,
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ||
        !Succeeded(
            BCryptGenRandom(nullptr, g_macKey, sizeof g_macKey, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&g_hmac, BCRYPT_SHA256_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return;
    DWORD length = 0;
    if (!Succeeded(BCryptGetProperty(g_hmac, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(&g_hashObjectSize),
                                     sizeof g_hashObjectSize, &length, 0)))
        return;
    g_ready = true;
}

// The tag of `size` bytes at `data` into tag[kTagSize].
bool Tag(const unsigned char* data, std::size_t size, unsigned char* tag)
{
    std::vector<UCHAR> object(g_hashObjectSize);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(g_hmac, &hash, object.data(), g_hashObjectSize, g_macKey,
                                    sizeof g_macKey, 0)))
        return false;
    const bool ok =
        Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0)) &&
        Succeeded(BCryptFinishHash(hash, tag, kTagSize, 0));
    BCryptDestroyHash(hash);
    return ok;
}

// Compares without stopping at the first difference.
bool SameTag(const unsigned char* a, const unsigned char* b)
{
    unsigned char difference = 0;
    for (std::size_t i = 0; i < kTagSize; ++i)
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

DATA_BLOB EntropyBlob()
{
    DATA_BLOB blob;
    blob.cbData = sizeof g_entropy;
    blob.pbData = g_entropy;
    return blob;
}

// Owns a blob that DPAPI allocated; wipes it before freeing (it may hold clear text).
class LocalBlob
{
public:
    LocalBlob()
    {
        m_blob.cbData = 0;
        m_blob.pbData = nullptr;
    }
    ~LocalBlob()
    {
        if (m_blob.pbData)
        {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    DATA_BLOB* get() { return &m_blob; }

private:
    DATA_BLOB m_blob;
};

// DPAPI's view of `size` bytes at `data`, which it reads only; `size` fits a DWORD.
DATA_BLOB InputBlob(const unsigned char* data, std::size_t size)
{
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(size);
    blob.pbData = const_cast<BYTE*>(data);
    return blob;
}
} // namespace

namespace datacrypt
{
std::uint32_t BackendInit()
{
    std::call_once(g_once, Setup);
    return g_ready ? 0 : CDATACRYPT_INIT_FAILED;
}

std::uint32_t BackendProtect(const unsigned char* clear, std::size_t length, unsigned char* out,
                             std::uint32_t& outSize)
{
    if (length > std::numeric_limits<DWORD>::max())
        return CDATACRYPT_INVALID_ARGUMENT;
    DATA_BLOB input = InputBlob(clear, length);
    DATA_BLOB entropy = EntropyBlob();
    LocalBlob output;
    // DPAPI cannot tell the size without encrypting; a size query encrypts and discards.
    // The size depends only on the clear text's length, so the second call fits.
    if (!CryptProtectData(&input, L"", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          output.get()))
        return CDATACRYPT_ENCRYPT_FAILED;
    const DWORD blobSize = output.get()->cbData;
    if (blobSize > std::numeric_limits<std::uint32_t>::max() - kTagSize)
        return CDATACRYPT_ENCRYPT_FAILED;
    const auto needed = static_cast<std::uint32_t>(blobSize + kTagSize);
    if (!out || outSize < needed)
    {
        outSize = needed;
        return CDATACRYPT_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, output.get()->pbData, blobSize);
    if (!Tag(out, blobSize, out + blobSize))
        return CDATACRYPT_ENCRYPT_FAILED;
    outSize = needed;
    return 0;
}

std::uint32_t BackendUnprotect(const unsigned char* data, std::size_t size, SecureString& clear)
{
    clear.Clear();
    if (size <= kTagSize || size > std::numeric_limits<DWORD>::max())
        return CDATACRYPT_DECRYPT_FAILED;
    const std::size_t blobSize = size - kTagSize;
    unsigned char tag[kTagSize];
    if (!Tag(data, blobSize, tag) || !SameTag(tag, data + blobSize))
        return CDATACRYPT_DECRYPT_FAILED;
    DATA_BLOB input = InputBlob(data, blobSize);
    DATA_BLOB entropy = EntropyBlob();
    LocalBlob output;
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            output.get()))
        return CDATACRYPT_DECRYPT_FAILED;
    clear.Assign(std::string_view(reinterpret_cast<const char*>(output.get()->pbData),
                                  output.get()->cbData));
    return 0;
}
} // namespace datacrypt

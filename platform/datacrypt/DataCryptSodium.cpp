// libsodium back end: crypto_secretbox (XSalsa20-Poly1305) with one random key a process,
// kept in guarded memory that is read-only after it was filled. Encrypted form: the
// random nonce followed by the box (tag and cipher text).
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/datacrypt/DataCryptBackend.h"

#include <sodium.h>

#include <cstdint>
#include <limits>
#include <mutex>

namespace
{
constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// Made once, never freed: texts encrypted by any object of the process stay readable for
// the life of the process.
unsigned char* g_key = nullptr;
std::once_flag g_keyOnce;

void MakeKey()
{
    if (sodium_init() < 0)
        return;
    auto* key = static_cast<unsigned char*>(sodium_malloc(crypto_secretbox_KEYBYTES));
    if (!key)
        return;
    crypto_secretbox_keygen(key);
    if (sodium_mprotect_readonly(key) != 0)
    {
        sodium_free(key);
        return;
    }
    g_key = key;
}
} // namespace

namespace datacrypt
{
std::uint32_t BackendInit()
{
    std::call_once(g_keyOnce, MakeKey);
    return g_key ? 0 : CDATACRYPT_INIT_FAILED;
}

std::uint32_t BackendProtect(const unsigned char* clear, std::size_t length, unsigned char* out,
                             std::uint32_t& outSize)
{
    if (length > std::numeric_limits<std::uint32_t>::max() - kOverhead)
        return CDATACRYPT_INVALID_ARGUMENT;
    const auto needed = static_cast<std::uint32_t>(length + kOverhead);
    if (!out || outSize < needed)
    {
        outSize = needed;
        return CDATACRYPT_BUFFER_TOO_SMALL;
    }
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, clear, length, out, g_key) != 0)
        return CDATACRYPT_ENCRYPT_FAILED;
    outSize = needed;
    return 0;
}

std::uint32_t BackendUnprotect(const unsigned char* data, std::size_t size, SecureString& clear)
{
    clear.Clear();
    if (size < kOverhead)
        return CDATACRYPT_DECRYPT_FAILED;
    const std::size_t length = size - kOverhead;
    clear.Reserve(length);
    // The tag is checked before anything is written, so a failure leaves no partial text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   data + crypto_secretbox_NONCEBYTES,
                                   size - crypto_secretbox_NONCEBYTES, data, g_key) != 0)
    {
        clear.Clear();
        return CDATACRYPT_DECRYPT_FAILED;
    }
    clear.SetLength(length);
    return 0;
}
} // namespace datacrypt

// CDataCrypt: the data-protection library. It encrypts texts for this user and process
// and decrypts what it encrypted: DPAPI (CryptProtectData) on Windows; elsewhere
// libsodium's crypto_secretbox with a random key made once per process and kept in guarded
// memory. Output is binary; callers hex-encode it.
//
// Threads: any thread; an object may be used by several threads at once.
#pragma once

#if defined(_WIN32)
#if defined(WENDRAL_DATACRYPT_BUILD)
#define WENDRAL_DATACRYPT_API __declspec(dllexport)
#else
#define WENDRAL_DATACRYPT_API __declspec(dllimport)
#endif
#else
#define WENDRAL_DATACRYPT_API __attribute__((visibility("default")))
#endif

#include <cstdint>
#include <memory>

// The output buffer is missing or too small; the needed size has been stored.
constexpr std::uint32_t CDATACRYPT_BUFFER_TOO_SMALL = 0xFE140006u;
constexpr std::uint32_t CDATACRYPT_INVALID_ARGUMENT = 0xFE140002u;
// The input is not something this library encrypted, or it was altered.
constexpr std::uint32_t CDATACRYPT_DECRYPT_FAILED = 0xFE140007u;
constexpr std::uint32_t CDATACRYPT_ENCRYPT_FAILED = 0xFE140008u;
// The library could not be initialised (no random source, no guarded memory).
constexpr std::uint32_t CDATACRYPT_INIT_FAILED = 0xFE140009u;

class WENDRAL_DATACRYPT_API CDataCrypt
{
public:
    // rc is 0 when the object can be used. For tests: WENDRAL_DATACRYPT_FAIL=1 in the
    // environment makes the construction fail with CDATACRYPT_INIT_FAILED.
    explicit CDataCrypt(std::uint32_t& rc);
    ~CDataCrypt();
    CDataCrypt(const CDataCrypt&) = delete;
    CDataCrypt& operator=(const CDataCrypt&) = delete;

    // Encrypts the NUL-terminated narrow text (its NUL not included). With `out` null or
    // outSize too small: stores the needed size and returns CDATACRYPT_BUFFER_TOO_SMALL.
    // On success stores the size written.
    std::uint32_t EncryptString(const char* clear, unsigned char* out, std::uint32_t& outSize);

    // Wide form. With `out` null or outSize too small it stores a size that is large
    // enough for either form of the clear text: the UTF-8 byte count plus one, which is
    // never less than the wchar_t count plus one; and returns CDATACRYPT_BUFFER_TOO_SMALL.
    // With room (outSize in wchar_t units) it decrypts and widens the UTF-8 clear text and
    // stores the count written, NUL included. A clear text that is no valid UTF-8 has no
    // wide form: CDATACRYPT_DECRYPT_FAILED.
    std::uint32_t DecryptString(const unsigned char* data, std::uint32_t dataSize, wchar_t* out,
                                std::uint32_t& outSize);
    // Narrow form: writes the clear text and a NUL into `out` (outSize bytes). A small
    // buffer: needed size (NUL included) stored, CDATACRYPT_BUFFER_TOO_SMALL. On success
    // the size written (NUL included) is stored. No clear copy is left in memory that this
    // call allocated. Both forms check the whole input, also for a size query: altered or
    // truncated data fails with CDATACRYPT_DECRYPT_FAILED.
    std::uint32_t DecryptString(const unsigned char* data, std::uint32_t dataSize, char* out,
                                std::uint32_t& outSize);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The platform half of CDataCrypt (internal to the library). Each back end keeps its key
// material for the whole process; every function may be called from any thread.
#pragma once

#include "platform/runtime/SecureString.h"

#include <cstddef>
#include <cstdint>

namespace datacrypt
{
// Makes the process's key material once; 0 or CDATACRYPT_INIT_FAILED.
std::uint32_t BackendInit();

// Encrypts `length` bytes. With `out` null or outSize too small: the needed size is stored
// and CDATACRYPT_BUFFER_TOO_SMALL returned; on success the size written is stored.
std::uint32_t BackendProtect(const unsigned char* clear, std::size_t length, unsigned char* out,
                             std::uint32_t& outSize);

// Decrypts into a self-wiping string; CDATACRYPT_DECRYPT_FAILED when the data is not ours
// or was altered. The clear text is never copied into memory that is not wiped.
std::uint32_t BackendUnprotect(const unsigned char* data, std::size_t size, SecureString& clear);
} // namespace datacrypt

// The wipe behind SecureString: the system's own primitive on Windows, a volatile loop
// elsewhere (writes through a volatile pointer cannot be dropped as dead stores).
#include "platform/runtime/SecureString.h"

#if defined(_WIN32)
#include <windows.h>
#endif

void SecureWipe(void* data, std::size_t size)
{
    if (!data || size == 0)
        return;
#if defined(_WIN32)
    SecureZeroMemory(data, size);
#else
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
    // Keeps the compiler from assuming the memory is unused afterwards.
    __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}

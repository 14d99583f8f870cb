// The counting allocator of the benchmark binary. No header of the C library is included
// here: their declarations of malloc carry attributes that a definition need not repeat.
#include "bench/AllocCounter.h"

#include <cstddef>

extern "C"
{
    // The C library's allocator under its own names (glibc).
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* block, std::size_t size);
}

namespace
{
// Static thread-local storage of the executable: reading it never allocates.
thread_local std::uint64_t t_calls = 0;
thread_local std::uint64_t t_bytes = 0;
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        ++t_calls;
        t_bytes += size;
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        ++t_calls;
        t_bytes += count * size;
        return __libc_calloc(count, size);
    }

    void* realloc(void* block, std::size_t size)
    {
        ++t_calls;
        t_bytes += size;
        return __libc_realloc(block, size);
    }
}

namespace bench
{
AllocCount ThreadAllocations()
{
    return {t_calls, t_bytes};
}
} // namespace bench

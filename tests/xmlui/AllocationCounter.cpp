/*
 * Replaces the global operator new with one that adds to an atomic counter before it calls malloc,
 * and pairs it with deletes that call free; a thread sanitizer build leaves these out, so its
 * count stays zero.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
#define XMLUI_TEST_NO_COUNT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XMLUI_TEST_NO_COUNT 1
#endif
#endif

namespace
{
std::atomic<std::size_t> g_allocations{0};
} // namespace

#if defined(XMLUI_TEST_NO_COUNT)

bool xmlui_test::AllocationCountAvailable()
{
    return false;
}

#else

bool xmlui_test::AllocationCountAvailable()
{
    return true;
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1);
    // malloc(0) may return null, which would be taken here for exhausted memory.
    if (void* memory = std::malloc(size > 0 ? size : 1))
    {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#endif

std::size_t xmlui_test::AllocationCount()
{
    return g_allocations.load();
}

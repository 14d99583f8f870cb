#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> g_allocations{0};
} // namespace

std::size_t xmlui_test::AllocationCount()
{
    return g_allocations.load();
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1);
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

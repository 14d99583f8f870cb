// The global operator new and delete of a test program that decides itself which allocation
// fails: every form of new calls TestAllocate, which the program defines (it throws
// std::bad_alloc for an allocation that is to fail); delete frees with std::free, so
// TestAllocate takes its memory from std::malloc. Included by exactly one source file of
// the program. The thread sanitizer's runtime brings its own operator new, which cannot be
// replaced: its builds leave this out.
//
// Threads: [any thread; no lock], as TestAllocate is.
#pragma once

#include <cstdlib>
#include <new>

void* TestAllocate(std::size_t size);

void* operator new(std::size_t size)
{
    return TestAllocate(size);
}
void* operator new[](std::size_t size)
{
    return TestAllocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

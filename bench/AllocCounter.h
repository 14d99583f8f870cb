// Heap allocations of the calling thread, counted by the benchmark binary's own malloc.
//
// The benchmark executable defines malloc, calloc and realloc itself (AllocCounter.cpp);
// the dynamic linker binds every library of the process, libstdc++'s operator new included,
// to these definitions, which count and hand on to the C library's allocator. The counts
// are per thread, so that a figure measured on one thread is not disturbed by the worker
// thread or the simulator.
//
// Threads: any thread; each sees only its own counts.
#pragma once

#include <cstdint>

namespace bench
{
struct AllocCount
{
    std::uint64_t calls = 0; // malloc, calloc and realloc calls
    std::uint64_t bytes = 0; // bytes asked for
};

// The calling thread's counts since it started.
AllocCount ThreadAllocations();

// Counts the calling thread's allocations from construction to Stop (or destruction).
class AllocScope
{
public:
    AllocScope() : m_start(ThreadAllocations()) {}
    AllocCount Elapsed() const
    {
        const AllocCount now = ThreadAllocations();
        return {now.calls - m_start.calls, now.bytes - m_start.bytes};
    }

private:
    AllocCount m_start;
};
} // namespace bench

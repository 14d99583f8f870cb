// Counts the heap allocations made through operator new by this test program, so that a test
// can show that a piece of work draws its memory from a document's pool instead.
//
// The thread sanitizer's run-time brings its own operator new, which may not be replaced;
// under it no count is kept.
//
// Threads: any thread; the count is process-wide.
#pragma once

#include <cstddef>

namespace xmlui_test
{
bool AllocationCountAvailable();
std::size_t AllocationCount();
} // namespace xmlui_test

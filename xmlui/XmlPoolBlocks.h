// XmlPoolBlocks: the memory blocks of the document pools, kept warm between documents.
//
// A statistics report of tens of thousands of routes fills hundreds of pool blocks and
// comes every second; handing them back to the heap after each report lets it return
// the memory to the kernel, and the next report faults every page in again. The pools of
// every XmlDoc take their blocks of the standard size from here and give them back here;
// up to the most that recent documents held at once stay kept (never more than
// MaxKeptBytes). After a quiet period (no document needed more than a few blocks for
// QuietSeconds) the blocks go back to the heap; Release gives them back at once (the
// module calls it when it stops). Blocks of other sizes (a single huge string) are the
// heap's as usual.
//
// Ownership and lifetime: process-wide, behind one small lock; a kept block belongs to the
// cache, a block handed out to the pool that took it until it comes back.
//
// Threads (in the words of the SDK's ThreadTags.h): [any thread; takes the blocks' lock] for
// every function (the lock is held only
// for a few list operations, never while calling out).
#pragma once

#include <cstddef>

namespace XmlPoolBlocks
{
// The bound of what is kept between documents.
constexpr std::size_t MaxKeptBytes = 64 * 1024 * 1024;
// The quiet period after which kept blocks are released.
constexpr int QuietSeconds = 10;

// [any thread; takes the blocks' lock] The pool's allocation and release functions
// (rapidxml's alloc_func and free_func): a kept block when there is one.
void* Allocate(std::size_t size);
void Free(void* block);

// [any thread; takes the blocks' lock] A document has ended: the start of a quiet period
// is noted, and after one the kept blocks are released.
void DocumentEnded();

// [any thread; takes the blocks' lock] Gives every kept block back to the heap.
void Release();

// [any thread; takes the blocks' lock] The number of blocks kept now (for tests).
std::size_t KeptBlocks();
} // namespace XmlPoolBlocks

#include "xmlui/XmlPoolBlocks.h"

#include "xmlui/RapidXmlConfig.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>

namespace
{
// What the pool asks for when a block of its standard size runs out: its header (one
// pointer), two alignments and the block (rapidxml's memory_pool::allocate_aligned).
constexpr std::size_t StandardSize =
    sizeof(void*) + 2 * RAPIDXML_ALIGNMENT - 2 + RAPIDXML_DYNAMIC_POOL_SIZE;
// Every block carries a mark before the memory the pool sees, so that Free knows its size
// (the pool's free function is given the pointer alone). Keeps the heap's alignment.
constexpr std::size_t MarkSize = 16;
constexpr std::uint32_t Standard = 0x51B10C5u;
constexpr std::uint32_t Other = 0x0BAD51Eu;
constexpr std::size_t MaxKeptBlocks = XmlPoolBlocks::MaxKeptBytes / StandardSize;
// A document that holds no more blocks than this at once does not break a quiet period.
constexpr std::size_t QuietBlocks = 4;
// How many documents end between two looks at the clock.
constexpr std::size_t CheckEvery = 16;

struct Kept
{
    Kept* next;
};

struct Blocks
{
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    // The library's unloading gives what is kept back.
    ~Blocks();

    std::mutex lock;
    std::atomic<std::size_t> anyKept{0}; // keptCount, read without the lock
    std::atomic<std::size_t> ends{0};    // documents ended
    Kept* kept = nullptr;
    std::size_t keptCount = 0;
    std::size_t inUse = 0;                        // standard blocks handed out and not back
    std::chrono::steady_clock::time_point busy{}; // the last time inUse exceeded QuietBlocks
};

Blocks& State()
{
    static Blocks blocks;
    return blocks;
}

void* Marked(void* raw, std::uint32_t mark)
{
    *static_cast<std::uint32_t*>(raw) = mark;
    return static_cast<unsigned char*>(raw) + MarkSize;
}

// Frees the kept list `list` (taken out of the state) outside the lock.
void FreeList(Kept* list)
{
    while (list != nullptr)
    {
        Kept* next = list->next;
        ::operator delete(list);
        list = next;
    }
}
Blocks::~Blocks()
{
    FreeList(kept);
}
} // namespace

namespace XmlPoolBlocks
{
void* Allocate(std::size_t size)
{
    if (size == StandardSize)
    {
        Blocks& blocks = State();
        const std::lock_guard<std::mutex> guard(blocks.lock);
        ++blocks.inUse;
        if (blocks.inUse > QuietBlocks)
        {
            blocks.busy = std::chrono::steady_clock::now();
        }
        if (Kept* block = blocks.kept)
        {
            blocks.kept = block->next;
            blocks.anyKept.store(--blocks.keptCount, std::memory_order_relaxed);
            return Marked(block, Standard);
        }
    }
    void* raw = nullptr;
    try
    {
        raw = ::operator new(MarkSize + size);
    }
    catch (...)
    {
        if (size == StandardSize)
        {
            const std::lock_guard<std::mutex> guard(State().lock);
            --State().inUse;
        }
        throw;
    }
    return Marked(raw, size == StandardSize ? Standard : Other);
}

void Free(void* block)
{
    if (block == nullptr)
    {
        return;
    }
    void* raw = static_cast<unsigned char*>(block) - MarkSize;
    if (*static_cast<std::uint32_t*>(raw) != Standard)
    {
        ::operator delete(raw);
        return;
    }
    Blocks& blocks = State();
    {
        const std::lock_guard<std::mutex> guard(blocks.lock);
        --blocks.inUse;
        if (blocks.keptCount < MaxKeptBlocks)
        {
            Kept* kept = static_cast<Kept*>(raw);
            kept->next = blocks.kept;
            blocks.kept = kept;
            blocks.anyKept.store(++blocks.keptCount, std::memory_order_relaxed);
            return;
        }
    }
    ::operator delete(raw);
}

void DocumentEnded()
{
    Blocks& blocks = State();
    // Every event and notice ends a document: with nothing kept this costs one load, and
    // the clock is read only at every CheckEvery-th end.
    if (blocks.anyKept.load(std::memory_order_relaxed) == 0 ||
        blocks.ends.fetch_add(1, std::memory_order_relaxed) % CheckEvery != 0)
    {
        return;
    }
    Kept* released = nullptr;
    {
        const std::lock_guard<std::mutex> guard(blocks.lock);
        if (blocks.kept == nullptr ||
            std::chrono::steady_clock::now() - blocks.busy < std::chrono::seconds(QuietSeconds))
        {
            return;
        }
        released = blocks.kept;
        blocks.kept = nullptr;
        blocks.keptCount = 0;
        blocks.anyKept.store(0, std::memory_order_relaxed);
    }
    FreeList(released);
}

void Release()
{
    Blocks& blocks = State();
    Kept* released = nullptr;
    {
        const std::lock_guard<std::mutex> guard(blocks.lock);
        released = blocks.kept;
        blocks.kept = nullptr;
        blocks.keptCount = 0;
        blocks.anyKept.store(0, std::memory_order_relaxed);
    }
    FreeList(released);
}

std::size_t KeptBlocks()
{
    Blocks& blocks = State();
    const std::lock_guard<std::mutex> guard(blocks.lock);
    return blocks.keptCount;
}
} // namespace XmlPoolBlocks

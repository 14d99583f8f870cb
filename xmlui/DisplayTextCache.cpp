#include "xmlui/DisplayTextCache.h"

#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>

namespace
{
// A slot is taken when it holds a key made in the current generation; Drop only moves the
// generation on, so that forgetting costs nothing and the strings keep their memory.
struct Slot
{
    const void* key = nullptr;
    unsigned generation = 0;
    bool converted = false;
    std::string text;
};

// About eighty keys exist; the table keeps a quarter of its slots free so that a lookup
// stays short.
constexpr std::size_t kSlots = 256;
constexpr std::size_t kMostKept = kSlots * 3 / 4;

struct Table
{
    DisplayTextCache::TableLock lock;
    Slot slots[kSlots];
    std::size_t kept = 0;
    unsigned generation = 1;
};

Table& TheTable()
{
    static Table table;
    return table;
}

std::size_t Home(const void* key)
{
    // Keys are pointers into read-only data: the low bits carry little, the middle ones the
    // difference.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56) % kSlots;
}

std::wstring TranslateKey(const void* key)
{
    return UITranslator::Translate(static_cast<const char*>(key));
}

// The text that `make` gives for `key`, in UTF-8, up to its first NUL (as a C string would
// end there: the text is set where a C string would be); false when it does not convert.
bool Make(const void* key, DisplayTextCache::Maker make, std::string& out)
{
    const std::wstring wide = make(key);
    // Display texts are short and mostly 7-bit: one plain pass finds the end, narrows each
    // character and tells whether one was beyond 7 bits (for a few dozen characters, a
    // loop the compiler widens costs more in its set-up than it saves).
    out.resize(wide.size());
    std::size_t length = 0;
    std::uint32_t bits = 0;
    for (; length < wide.size(); ++length)
    {
        const auto c = static_cast<std::uint32_t>(wide[length]);
        if (c == 0)
        {
            break;
        }
        bits |= c;
        out[length] = static_cast<char>(c);
    }
    if (bits >= 0x80u)
    {
        std::optional<std::string> utf8 =
            wendral::WideToUtf8(std::wstring_view(wide.data(), length));
        if (!utf8)
        {
            out.clear();
            return false;
        }
        out = std::move(*utf8);
        return true;
    }
    out.resize(length);
    return true;
}
} // namespace

void DisplayTextCache::TableLock::Lock() noexcept
{
    // Yields at first, then sleeps: the holder may be making a text, and on a single core
    // (or below a waiter of higher priority) only a sleep lets it run.
    constexpr unsigned kYields = 64;
    for (unsigned tries = 0; m_held.exchange(true, std::memory_order_acquire); ++tries)
    {
        while (m_held.load(std::memory_order_relaxed))
        {
            if (tries < kYields)
            {
                std::this_thread::yield();
            }
            else
            {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            ++tries;
        }
    }
}

void DisplayTextCache::TableLock::Unlock() noexcept
{
    m_held.store(false, std::memory_order_release);
}

DisplayTextCache::Text::Text(const char* key) : m_hold(TheTable().lock)
{
    Find(key, TranslateKey);
}

DisplayTextCache::Text::Text(const void* key, Maker make) : m_hold(TheTable().lock)
{
    Find(key, make);
}

void DisplayTextCache::Text::Find(const void* key, Maker make)
{
    Table& table = TheTable();
    std::size_t index = Home(key);
    while (table.slots[index].generation == table.generation)
    {
        if (table.slots[index].key == key)
        {
            m_converted = table.slots[index].converted;
            m_text = table.slots[index].text;
            return;
        }
        index = (index + 1) % kSlots;
    }
    if (table.kept == kMostKept)
    {
        m_converted = Make(key, make, m_uncached);
        m_text = m_uncached;
        return;
    }
    Slot& slot = table.slots[index];
    slot.key = key;
    slot.generation = table.generation;
    slot.converted = Make(key, make, slot.text);
    ++table.kept;
    m_converted = slot.converted;
    m_text = slot.text;
}

void DisplayTextCache::Drop()
{
    Table& table = TheTable();
    const TableHold hold(table.lock);
    if (++table.generation == 0)
    {
        // After four billion drops the old generations' marks could come back.
        for (Slot& slot : table.slots)
        {
            slot.generation = 0;
        }
        table.generation = 1;
    }
    table.kept = 0;
}

// DisplayTextCache: the display texts of translator keys (UITranslator's constants), each
// translated and converted to UTF-8 once and then kept for every notice of every module
// object in the process. A notice copies these fixed texts into its pool instead of asking
// the translator for a new wide string and converting it every time.
//
// Lifetime: texts stay until Drop, which the module calls wherever the translator could
// have changed (Register and Start), so that no text outlives the language it was made in.
// Keys are found by their pointer (a key is one of the translator's constants, which live as
// long as the process); the same key text reached through another pointer is simply kept
// once more. The table has a fixed size: once it is full, further keys are translated on
// every use, as without the cache.
//
// Threads and locks (tags: ThreadTags.h of the SDK): any thread, as each declaration's tag
// says. One small lock guards the table (the table's lock); a Text holds it while it lives,
// so keep a Text only for copying its text out. A Text's members are its own.
//
// The table's lock is a flag that a waiter polls, yielding: a notice takes it some eighty
// times, each for a lookup of a few dozen instructions, where a mutex's calls and its two
// read-modify-writes would cost more than the lookup. It is held longer only while a text is
// made (once a key and language), and a waiter meanwhile yields and then sleeps.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

class DisplayTextCache
{
public:
    // Makes the wide form of a display text that is no single translator key (a text put
    // together from several, or the API's label of a statistics key) from its `key`.
    using Maker = std::wstring (*)(const void* key);

    // The table's lock (see above); Text takes and gives it back.
    class TableLock
    {
    public:
        // [any thread; takes this lock] And keeps it: Unlock gives it back.
        void Lock() noexcept;
        // [any thread; holds this lock] Gives it back.
        void Unlock() noexcept;

    private:
        std::atomic<bool> m_held{false};
    };

    // [any thread; takes the lock] Keeps a TableLock from construction to destruction (also
    // when the constructor of its holder throws after it).
    class TableHold
    {
    public:
        explicit TableHold(TableLock& lock) noexcept : m_lock(lock) { m_lock.Lock(); }
        // [any thread; holds the lock]
        ~TableHold() { m_lock.Unlock(); }
        TableHold(const TableHold&) = delete;
        TableHold& operator=(const TableHold&) = delete;

    private:
        TableLock& m_lock;
    };

    // [any thread; takes the table's lock] The cached display text of `key` (not null), made
    // on first use. The Text keeps the lock until it is destroyed.
    class Text
    {
    public:
        // [any thread; takes the table's lock] As the class says.
        explicit Text(const char* key);
        // [any thread; takes the table's lock] A text as fixed as a translator key's: `key`
        // is an object that lives as long as the process and names it, `make` makes it
        // (under the table's lock: it must not use this cache itself).
        Text(const void* key, Maker make);
        Text(const Text&) = delete;
        Text& operator=(const Text&) = delete;

        // [any thread; no lock] False when the translation does not convert to UTF-8 (its
        // attribute stays unset).
        bool Converted() const { return m_converted; }
        // [any thread; no lock] NUL-terminated; valid while the Text lives.
        std::string_view Utf8() const { return m_text; }

    private:
        // [any thread; holds the table's lock]
        void Find(const void* key, Maker make);

        // [any thread; no lock] The Text's own, as are the members below.
        TableHold m_hold;
        bool m_converted = false;
        std::string_view m_text;
        // A text that the full table could not keep.
        std::string m_uncached;
    };

    // [any thread; takes the table's lock] Forgets every text; the next use of each key
    // translates it again.
    static void Drop();
};

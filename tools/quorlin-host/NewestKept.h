// CNewestKept: the newest entries of a growing record (the message history, the wire
// panel's documents, the transcript of `serve`) that fit in a number of bytes and of
// entries. A host that runs for hours keeps what a person looks at, never all it has seen:
// when an entry comes, the oldest go until the rest fits; an entry larger than the whole
// bound on its own is not kept (what is kept stays as it was).
//
// A value type, owned by its holder. Threads: [any thread; no lock] the holder guards it
// (every user keeps it under a lock of its own).
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

template <class T> class CNewestKept
{
public:
    explicit CNewestKept(std::size_t maxBytes, std::size_t maxEntries = SIZE_MAX)
        : m_maxBytes(maxBytes), m_maxEntries(maxEntries)
    {
    }

    // Adds `entry`, counted as `bytes`. False when it alone is larger than the bound.
    bool Add(T entry, std::size_t bytes)
    {
        if (bytes > m_maxBytes || m_maxEntries == 0)
            return false;
        while (!m_entries.empty() &&
               (m_bytes + bytes > m_maxBytes || m_entries.size() >= m_maxEntries))
        {
            m_bytes -= m_entries.front().second;
            m_entries.pop_front();
            ++m_dropped;
        }
        m_entries.emplace_back(std::move(entry), bytes);
        m_bytes += bytes;
        return true;
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const T& operator[](std::size_t i) const { return m_entries[i].first; }
    const T& back() const { return m_entries.back().first; }
    // The bytes of the entries kept, as they were counted.
    std::size_t Bytes() const { return m_bytes; }
    // Entries dropped from the front so far: the number of the first one kept.
    std::size_t Dropped() const { return m_dropped; }

    class const_iterator
    {
    public:
        explicit const_iterator(typename std::deque<std::pair<T, std::size_t>>::const_iterator at)
            : m_at(at)
        {
        }
        const T& operator*() const { return m_at->first; }
        const T* operator->() const { return &m_at->first; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        typename std::deque<std::pair<T, std::size_t>>::const_iterator m_at;
    };
    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }

private:
    std::size_t m_maxBytes;
    std::size_t m_maxEntries;
    std::deque<std::pair<T, std::size_t>> m_entries;
    std::size_t m_bytes = 0;
    std::size_t m_dropped = 0;
};

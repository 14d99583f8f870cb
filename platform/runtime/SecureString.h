// SecureString / SecureWString: strings that overwrite their characters when they are
// destroyed, cleared or moved from, and whenever their buffer is replaced, with a wipe
// that the optimiser cannot drop. Clear text of secrets lives only in these.
//
// Threads: a value, used by one thread at a time.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Overwrites `size` bytes at `data` with zeros; never optimised away. Null or 0: nothing.
WENDRAL_RUNTIME_API void SecureWipe(void* data, std::size_t size);

template <typename CharT> class BasicSecureString
{
public:
    BasicSecureString() = default;
    explicit BasicSecureString(std::basic_string_view<CharT> text) { Assign(text); }
    explicit BasicSecureString(const CharT* text)
    {
        if (text)
            Assign(std::basic_string_view<CharT>(text));
    }
    BasicSecureString(const BasicSecureString& other) { Assign(other.view()); }
    BasicSecureString(BasicSecureString&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    BasicSecureString& operator=(const BasicSecureString& other)
    {
        if (this != &other)
            Assign(other.view());
        return *this;
    }
    BasicSecureString& operator=(BasicSecureString&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = other.m_capacity = 0;
        }
        return *this;
    }
    ~BasicSecureString() { Release(); }

    // Copies `text` and overwrites the source characters with zeros.
    static BasicSecureString GetAndClear(CharT* text, std::size_t length)
    {
        BasicSecureString result(std::basic_string_view<CharT>(text, length));
        SecureWipe(text, length * sizeof(CharT));
        return result;
    }
    static BasicSecureString GetAndClear(std::basic_string<CharT>& text)
    {
        BasicSecureString result{std::basic_string_view<CharT>(text)};
        // The whole buffer, not only the current text: an earlier, longer text may still
        // sit behind it. Growing to the capacity does not reallocate.
        text.resize(text.capacity());
        SecureWipe(text.data(), text.size() * sizeof(CharT));
        text.clear();
        return result;
    }

    void Assign(std::basic_string_view<CharT> text)
    {
        const std::less<const CharT*> before;
        if (m_data && !before(text.data(), m_data) && before(text.data(), m_data + m_capacity))
        {
            // A part of this string's own text: copy it out before the buffer is wiped.
            BasicSecureString copy{text};
            *this = std::move(copy);
            return;
        }
        if (text.size() + 1 > m_capacity)
        {
            Release();
            m_capacity = text.size() + 1;
            m_data = new CharT[m_capacity];
        }
        else if (m_data)
        {
            SecureWipe(m_data, m_capacity * sizeof(CharT));
        }
        for (std::size_t i = 0; i < text.size(); ++i)
            m_data[i] = text[i];
        m_data[text.size()] = CharT();
        m_size = text.size();
    }
    void Append(std::basic_string_view<CharT> text)
    {
        BasicSecureString joined;
        joined.Reserve(m_size + text.size());
        for (std::size_t i = 0; i < m_size; ++i)
            joined.m_data[i] = m_data[i];
        for (std::size_t i = 0; i < text.size(); ++i)
            joined.m_data[m_size + i] = text[i];
        joined.m_size = m_size + text.size();
        joined.m_data[joined.m_size] = CharT();
        *this = std::move(joined);
    }
    // Room for `length` characters and the terminator; the content is wiped.
    void Reserve(std::size_t length)
    {
        Release();
        m_capacity = length + 1;
        m_data = new CharT[m_capacity]();
        m_size = 0;
    }
    // Sets the length after writing through data() (length < capacity).
    void SetLength(std::size_t length)
    {
        if (m_data && length < m_capacity)
        {
            m_size = length;
            m_data[length] = CharT();
        }
    }
    void Clear()
    {
        if (m_data)
            SecureWipe(m_data, m_capacity * sizeof(CharT));
        m_size = 0;
    }

    const CharT* c_str() const
    {
        static const CharT empty[1] = {CharT()};
        return m_data ? m_data : empty;
    }
    CharT* data() { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t length() const { return m_size; }
    std::size_t capacity() const { return m_capacity ? m_capacity - 1 : 0; }
    bool empty() const { return m_size == 0; }
    std::basic_string_view<CharT> view() const
    {
        return std::basic_string_view<CharT>(c_str(), m_size);
    }

private:
    void Release()
    {
        if (m_data)
        {
            SecureWipe(m_data, m_capacity * sizeof(CharT));
            delete[] m_data;
        }
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    CharT* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

using SecureString = BasicSecureString<char>;
using SecureWString = BasicSecureString<wchar_t>;

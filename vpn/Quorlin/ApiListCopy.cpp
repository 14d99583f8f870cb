#include "vpn/Quorlin/ApiListCopy.h"

#include "platform/vpnapi/VpnData.h"

#include <cstring>
#include <cwchar>

namespace
{
// The texts of an entry in the order of its list's cells.
void ReadCells(const FirewallInfo& rule, const std::wstring* (&cells)[6])
{
    cells[0] = &rule.getInterface();
    cells[1] = &rule.getPermission();
    cells[2] = &rule.getProtocol();
    cells[3] = &rule.getSrcPortRange();
    cells[4] = &rule.getDstPortRange();
    cells[5] = &rule.getDstAddr();
}

void ReadCells(const RouteInfo& route, const std::wstring* (&cells)[3])
{
    cells[0] = &route.getNetwork();
    cells[1] = &route.getSubnet();
    cells[2] = &route.getHostNames();
}

// Whether every character is 7-bit (NUL included): one comparison a character, which the
// compiler widens.
bool IsSevenBit(const std::wstring& text)
{
    std::uint32_t beyond = 0;
    for (const wchar_t c : text)
    {
        beyond |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(c) >= 0x80u);
    }
    return beyond == 0;
}

// A wide text against a narrow 7-bit one of the same length: a character beyond 7 bits
// equals none of the narrow ones.
bool SameNarrow(const wchar_t* text, const char* kept, std::size_t length)
{
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        differ |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(text[i]) !=
                                             static_cast<unsigned char>(kept[i]));
    }
    return differ == 0;
}
} // namespace

template <class Info, std::size_t Cells>
bool CApiListCopy<Info, Cells>::SameEntry(const Info* entry, Position& at) const
{
    if (at.cell >= m_lengths.size())
    {
        return false;
    }
    if (entry == nullptr || m_lengths[at.cell] == NullEntry)
    {
        if (entry != nullptr || m_lengths[at.cell] != NullEntry)
        {
            return false;
        }
        ++at.cell;
        return true;
    }
    if (m_lengths.size() - at.cell < CellCount)
    {
        return false;
    }
    const std::uint32_t* lengths = m_lengths.data() + at.cell;
    const std::wstring* texts[CellCount];
    ReadCells(*entry, texts);
    Position next = at;
    for (std::size_t i = 0; i < CellCount; ++i)
    {
        const std::wstring& text = *texts[i];
        const std::size_t size = lengths[i] & ~WideText;
        if (text.size() != size)
        {
            return false;
        }
        if ((lengths[i] & WideText) != 0)
        {
            if (std::wmemcmp(text.data(), m_wide.data() + next.wide, size) != 0)
            {
                return false;
            }
            next.wide += size;
        }
        else
        {
            if (!SameNarrow(text.data(), m_narrow.data() + next.narrow, size))
            {
                return false;
            }
            next.narrow += size;
        }
    }
    next.cell += CellCount;
    at = next;
    return true;
}

template <class Info, std::size_t Cells> void CApiListCopy<Info, Cells>::Append(const Info* entry)
{
    if (entry == nullptr)
    {
        m_lengths.push_back(NullEntry);
        return;
    }
    const std::wstring* texts[CellCount];
    ReadCells(*entry, texts);
    for (const std::wstring* text : texts)
    {
        const auto length = static_cast<std::uint32_t>(text->size());
        if (IsSevenBit(*text))
        {
            m_lengths.push_back(length);
            const std::size_t at = m_narrow.size();
            m_narrow.resize(at + text->size());
            for (std::size_t i = 0; i < text->size(); ++i)
            {
                m_narrow[at + i] = static_cast<char>((*text)[i]);
            }
        }
        else
        {
            m_lengths.push_back(length | WideText);
            m_wide.append(*text);
        }
    }
}

template <class Info, std::size_t Cells>
bool CApiListCopy<Info, Cells>::Update(const std::vector<Info*>& entries)
{
    // The entries that match the copy's first ones stay; the copy takes the rest from the
    // first difference on, so each text is read once either way.
    Position at;
    std::size_t same = 0;
    while (same < entries.size() && SameEntry(entries[same], at))
    {
        ++same;
    }
    if (m_kept && same == entries.size() && at.cell == m_lengths.size())
    {
        return false;
    }
    m_lengths.resize(at.cell);
    m_narrow.resize(at.narrow);
    m_wide.resize(at.wide);
    for (std::size_t i = same; i < entries.size(); ++i)
    {
        Append(entries[i]);
    }
    m_kept = true;
    return true;
}

template class CApiListCopy<FirewallInfo, 6>;
template class CApiListCopy<RouteInfo, 3>;

/*
 * Compares a list of API entries with a flattened copy of the previous one and brings the copy up
 * to date. Update walks the incoming entries through SameEntry, which moves two cursors, one into
 * the lengths and one into the joined texts, past each match. At the first difference both buffers
 * are cut at the cursors and Append writes the remaining entries there. ReadCells fixes the cell
 * order for both steps, so a length and its text stay paired.
 */
#include "vpn/Quorlin/ApiListCopy.h"

#include "platform/vpnapi/VpnData.h"

#include <cstring>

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
} // namespace

namespace
{
// The texts are short (a few characters): compared in place, eight bytes at a time, not
// through a library call.
template <typename Word> bool SameWord(const unsigned char*& a, const unsigned char*& b)
{
    // A kept text can start at any character of the joined buffer, so its address may be
    // misaligned for Word; memcpy allows the load anyway.
    Word x;
    Word y;
    std::memcpy(&x, a, sizeof(Word));
    std::memcpy(&y, b, sizeof(Word));
    a += sizeof(Word);
    b += sizeof(Word);
    return x == y;
}

inline bool SameText(const std::wstring& text, std::uint32_t length, const wchar_t* kept)
{
    // Equal lengths also keep the word reads below inside both buffers.
    if (text.size() != length)
    {
        return false;
    }
    const auto* a = reinterpret_cast<const unsigned char*>(text.data());
    const auto* b = reinterpret_cast<const unsigned char*>(kept);
    // With a 2-byte wchar_t, 7 characters are 14 bytes, compared as 8, 4 and 2.
    std::size_t bytes = std::size_t{length} * sizeof(wchar_t);
    for (; bytes >= 8; bytes -= 8)
    {
        if (!SameWord<std::uint64_t>(a, b))
        {
            return false;
        }
    }
    if (bytes >= 4)
    {
        if (!SameWord<std::uint32_t>(a, b))
        {
            return false;
        }
        bytes -= 4;
    }
    // A 16-bit wchar_t leaves one character more.
    return bytes < 2 || SameWord<std::uint16_t>(a, b);
}
} // namespace

template <class Info, std::size_t Cells>
bool CApiListCopy<Info, Cells>::SameEntry(const Info* entry, std::size_t& cell,
                                          std::size_t& offset) const
{
    if (cell >= m_lengths.size())
    {
        return false;
    }
    // A null entry takes one length slot and no text, so only the cell cursor moves.
    if (entry == nullptr || m_lengths[cell] == NullEntry)
    {
        if (entry != nullptr || m_lengths[cell] != NullEntry)
        {
            return false;
        }
        ++cell;
        return true;
    }
    if (m_lengths.size() - cell < CellCount)
    {
        return false;
    }
    const std::uint32_t* lengths = m_lengths.data() + cell;
    const wchar_t* kept = m_texts.data() + offset;
    const std::wstring* texts[CellCount];
    ReadCells(*entry, texts);
    for (std::size_t i = 0; i < CellCount; ++i)
    {
        if (!SameText(*texts[i], lengths[i], kept))
        {
            return false;
        }
        kept += lengths[i];
    }
    // The cursors move only after every cell matched; a mismatch leaves them at the entry's start,
    // where Update cuts.
    cell += CellCount;
    offset = static_cast<std::size_t>(kept - m_texts.data());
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
        m_lengths.push_back(static_cast<std::uint32_t>(text->size()));
        m_texts.append(*text);
    }
}

template <class Info, std::size_t Cells>
bool CApiListCopy<Info, Cells>::Update(const std::vector<Info*>& entries)
{
    // The entries that match the copy's first ones stay; the copy takes the rest from the
    // first difference on, so each text is read once either way.
    std::size_t cell = 0;
    std::size_t offset = 0;
    std::size_t same = 0;
    while (same < entries.size() && SameEntry(entries[same], cell, offset))
    {
        ++same;
    }
    // Without m_kept, an empty first list would pass for unchanged. The cell test catches a
    // shortened list: 2 matching routes of 3 kept stop at cell 6 of 9.
    if (m_kept && same == entries.size() && cell == m_lengths.size())
    {
        return false;
    }
    m_lengths.resize(cell);
    m_texts.resize(offset);
    for (std::size_t i = same; i < entries.size(); ++i)
    {
        Append(entries[i]);
    }
    m_kept = true;
    return true;
}

// The member definitions are visible only here, so another entry type needs its own instantiation
// and a ReadCells overload.
template class CApiListCopy<FirewallInfo, 6>;
template class CApiListCopy<RouteInfo, 3>;

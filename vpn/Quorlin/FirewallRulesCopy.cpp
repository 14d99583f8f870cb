#include "vpn/Quorlin/FirewallRulesCopy.h"

#include "platform/vpnapi/VpnData.h"

#include <cstring>

namespace
{
using Getter = const std::wstring& (FirewallInfo::*)() const;

// The getters in the order of CFirewallRulesCopy's cells.
constexpr Getter Cells[CFirewallRulesCopy::CellCount] = {
    &FirewallInfo::getInterface,    &FirewallInfo::getPermission,   &FirewallInfo::getProtocol,
    &FirewallInfo::getSrcPortRange, &FirewallInfo::getDstPortRange, &FirewallInfo::getDstAddr,
};
} // namespace

namespace
{
// The texts are short (a few characters): compared in place, eight bytes at a time, not
// through a library call.
template <typename Word> bool SameWord(const unsigned char*& a, const unsigned char*& b)
{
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
    if (text.size() != length)
    {
        return false;
    }
    const auto* a = reinterpret_cast<const unsigned char*>(text.data());
    const auto* b = reinterpret_cast<const unsigned char*>(kept);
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

bool CFirewallRulesCopy::SameRule(const FirewallInfo* rule, std::size_t& cell,
                                  std::size_t& offset) const
{
    if (cell >= m_lengths.size())
    {
        return false;
    }
    if (rule == nullptr || m_lengths[cell] == NullRule)
    {
        if (rule != nullptr || m_lengths[cell] != NullRule)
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
    // In the order of Cells; each text read once.
    const std::wstring* texts[CellCount] = {
        &rule->getInterface(),    &rule->getPermission(),   &rule->getProtocol(),
        &rule->getSrcPortRange(), &rule->getDstPortRange(), &rule->getDstAddr(),
    };
    for (std::size_t i = 0; i < CellCount; ++i)
    {
        if (!SameText(*texts[i], lengths[i], kept))
        {
            return false;
        }
        kept += lengths[i];
    }
    cell += CellCount;
    offset = static_cast<std::size_t>(kept - m_texts.data());
    return true;
}

void CFirewallRulesCopy::Append(const FirewallInfo* rule)
{
    if (rule == nullptr)
    {
        m_lengths.push_back(NullRule);
        return;
    }
    for (const Getter getter : Cells)
    {
        const std::wstring& text = (rule->*getter)();
        m_lengths.push_back(static_cast<std::uint32_t>(text.size()));
        m_texts.append(text);
    }
}

bool CFirewallRulesCopy::Update(const std::vector<FirewallInfo*>& rules)
{
    // The rules that match the copy's first ones stay; the copy takes the rest from the
    // first difference on, so each text is read once either way.
    std::size_t cell = 0;
    std::size_t offset = 0;
    std::size_t same = 0;
    while (same < rules.size() && SameRule(rules[same], cell, offset))
    {
        ++same;
    }
    if (m_kept && same == rules.size() && cell == m_lengths.size())
    {
        return false;
    }
    m_lengths.resize(cell);
    m_texts.resize(offset);
    for (std::size_t i = same; i < rules.size(); ++i)
    {
        Append(rules[i]);
    }
    m_ruleCount = rules.size();
    m_kept = true;
    return true;
}

#include "vpn/Quorlin/FirewallRulesCopy.h"

#include "platform/vpnapi/VpnData.h"

#include <cwchar>

namespace
{
using Getter = const std::wstring& (FirewallInfo::*)() const;

// The getters in the order of CFirewallRulesCopy's cells.
constexpr Getter Cells[CFirewallRulesCopy::CellCount] = {
    &FirewallInfo::getInterface,    &FirewallInfo::getPermission,   &FirewallInfo::getProtocol,
    &FirewallInfo::getSrcPortRange, &FirewallInfo::getDstPortRange, &FirewallInfo::getDstAddr,
};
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
    std::size_t at = offset;
    for (std::size_t i = 0; i < CellCount; ++i)
    {
        const std::wstring& text = (rule->*Cells[i])();
        if (text.size() != m_lengths[cell + i] ||
            std::wmemcmp(text.data(), m_texts.data() + at, text.size()) != 0)
        {
            return false;
        }
        at += text.size();
    }
    cell += CellCount;
    offset = at;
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

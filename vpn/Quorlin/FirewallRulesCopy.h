// CFirewallRulesCopy: the firewall rules of the last statistics notice that carried the
// firewall list, cell by cell, so that a report can tell exactly whether its rules differ
// from what the host shows (a fingerprint would take some changed rules for the same).
//
// The copy also serves as the source of the list it decides to send: the rules' texts are
// read from the API's objects once a report, by the comparison.
//
// Ownership and lifetime: the module member m_lastFirewallRules; it lives as long as the
// module and owns its copy of the texts. Its buffers keep their capacity between reports.
//
// Threads: no lock of its own. [worker thread; holds m_lock] for every operation.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FirewallInfo;

class CFirewallRulesCopy
{
public:
    // The texts of a rule in the order of the list's cells: interface, permission,
    // protocol, source ports, destination ports, destination address.
    static constexpr std::size_t CellCount = 6;
    static constexpr std::size_t DestinationCell = 5;

    // [worker thread; holds m_lock] False when `rules` are exactly the rules kept: as many,
    // null in the same places, every text the same. Otherwise the copy takes `rules` and
    // the answer is true. The first call always answers true.
    bool Update(const std::vector<FirewallInfo*>& rules);

    // [worker thread; holds m_lock] The number of rules kept, null entries included.
    std::size_t Count() const { return m_ruleCount; }

    // [worker thread; holds m_lock] Calls `visit(cells)` for each non-null rule kept, in
    // order, with its CellCount texts (views into the copy, valid until the next Update).
    template <typename Visit> void ForEachRule(Visit visit) const
    {
        std::size_t cell = 0;
        std::size_t offset = 0;
        std::wstring_view texts[CellCount];
        while (cell < m_lengths.size())
        {
            if (m_lengths[cell] == NullRule)
            {
                ++cell;
                continue;
            }
            for (std::wstring_view& text : texts)
            {
                text = std::wstring_view(m_texts.data() + offset, m_lengths[cell]);
                offset += m_lengths[cell++];
            }
            visit(texts);
        }
    }

private:
    // The one length entry of a null rule (a text of the API is far shorter).
    static constexpr std::uint32_t NullRule = 0xFFFFFFFFu;

    bool SameRule(const FirewallInfo* rule, std::size_t& cell, std::size_t& offset) const;
    void Append(const FirewallInfo* rule);

    std::wstring m_texts;                 // every cell's text, one after the other
    std::vector<std::uint32_t> m_lengths; // a rule's CellCount lengths, or NullRule
    std::size_t m_ruleCount = 0;
    bool m_kept = false;
};

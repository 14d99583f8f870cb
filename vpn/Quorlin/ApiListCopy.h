// CApiListCopy: the entries of a list of the VPN client API (routes, firewall rules) as the
// last statistics notice that carried that list showed them, text by text, so that a
// report can tell exactly whether its list differs from what the host shows (a fingerprint
// would take some changed lists for the same).
//
// The copy also serves as the source of the list it decides to send: the API's objects are
// read once a report, by the comparison, and the list is built from the copy's one buffer.
//
// Ownership and lifetime: module members (m_lastFirewallRules, m_lastNonsecureRoutes,
// m_lastSecureRoutes); they live as long as the module and own their copies of the texts.
// Their buffers keep their capacity between reports.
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
class RouteInfo;

template <class Info, std::size_t Cells> class CApiListCopy
{
public:
    static constexpr std::size_t CellCount = Cells;

    // [worker thread; holds m_lock] False when `entries` are exactly the entries kept: as
    // many, null in the same places, every text the same. Otherwise the copy takes
    // `entries` and the answer is true. The first call always answers true.
    bool Update(const std::vector<Info*>& entries);

    // [worker thread; holds m_lock] Calls `visit(cells)` for each non-null entry kept, in
    // order, with its CellCount texts (views into the copy, valid until the next Update).
    template <typename Visit> void ForEach(Visit visit) const
    {
        std::size_t cell = 0;
        std::size_t offset = 0;
        std::wstring_view texts[CellCount];
        while (cell < m_lengths.size())
        {
            if (m_lengths[cell] == NullEntry)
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
    // The one length entry of a null entry (a text of the API is far shorter).
    static constexpr std::uint32_t NullEntry = 0xFFFFFFFFu;

    bool SameEntry(const Info* entry, std::size_t& cell, std::size_t& offset) const;
    void Append(const Info* entry);

    std::wstring m_texts;                 // every cell's text, one after the other
    std::vector<std::uint32_t> m_lengths; // an entry's CellCount lengths, or NullEntry
    bool m_kept = false;
};

// A firewall rule's texts in the order of the list's cells: interface, permission, protocol,
// source ports, destination ports, destination address.
using CFirewallRulesCopy = CApiListCopy<FirewallInfo, 6>;
constexpr std::size_t FirewallDestinationCell = 5;
// A route's texts: network, subnet, host names.
using CRouteListCopy = CApiListCopy<RouteInfo, 3>;

// CApiListCopy: the entries of a list of the VPN client API (routes, firewall rules) as the
// last statistics notice that carried that list showed them, text by text, so that a
// report can tell exactly whether its list differs from what the host shows (a fingerprint
// would take some changed lists for the same).
//
// The copy also serves as the source of the list it decides to send: the API's objects are
// read once a report, by the comparison, and the list is built from the copy's buffers.
// Nearly every text of these lists is 7-bit (addresses, masks, ports, protocol names): such
// a text is kept narrow, which is also its UTF-8 form, and compared character by character
// with the API's wide text; any other text is kept wide. A list of 200,000 routes so takes a
// quarter of the memory (on Windows, with its 16-bit wchar_t, a half) and is read that much
// faster, each report.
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

// A kept text: its narrow form when it is 7-bit, else its wide form. A view into the copy.
struct KeptText
{
    std::string_view narrow; // when !IsWide()
    std::wstring_view wide;  // when IsWide()
    bool wideText = false;

    bool IsWide() const { return wideText; }
};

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
        std::size_t narrowAt = 0;
        std::size_t wideAt = 0;
        KeptText texts[CellCount];
        while (cell < m_lengths.size())
        {
            if (m_lengths[cell] == NullEntry)
            {
                ++cell;
                continue;
            }
            for (KeptText& text : texts)
            {
                const std::uint32_t length = m_lengths[cell++];
                text.wideText = (length & WideText) != 0;
                const std::size_t size = length & ~WideText;
                if (text.wideText)
                {
                    text.wide = std::wstring_view(m_wide.data() + wideAt, size);
                    wideAt += size;
                }
                else
                {
                    text.narrow = std::string_view(m_narrow.data() + narrowAt, size);
                    narrowAt += size;
                }
            }
            visit(texts);
        }
    }

private:
    // The one length entry of a null entry (a text of the API is far shorter).
    static constexpr std::uint32_t NullEntry = 0xFFFFFFFFu;
    // Marks the length of a text kept wide.
    static constexpr std::uint32_t WideText = 0x80000000u;

    struct Position
    {
        std::size_t cell = 0;
        std::size_t narrow = 0;
        std::size_t wide = 0;
    };

    bool SameEntry(const Info* entry, Position& at) const;
    void Append(const Info* entry);

    std::string m_narrow;                 // the 7-bit texts, one after the other
    std::wstring m_wide;                  // the others
    std::vector<std::uint32_t> m_lengths; // an entry's CellCount lengths, or NullEntry
    bool m_kept = false;
};

// A firewall rule's texts in the order of the list's cells: interface, permission, protocol,
// source ports, destination ports, destination address.
using CFirewallRulesCopy = CApiListCopy<FirewallInfo, 6>;
constexpr std::size_t FirewallDestinationCell = 5;
// A route's texts: network, subnet, host names.
using CRouteListCopy = CApiListCopy<RouteInfo, 3>;

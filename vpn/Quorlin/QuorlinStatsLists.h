// The statistics page's long lists, the route lists and the firewall rules, and the pieces
// of the page's list controls they share with the rest of the page (QuorlinStats.cpp).
//
// A list may hold hundreds of thousands of rows and a report comes every second: the rows
// are written in their printed form (XmlPrintedChildren), from the copies that the change
// test keeps (ApiListCopy.h), so that the API's objects are read once a report.
//
// Ownership: functions only; what they add belongs to the notice they are given.
// Threads and locks (tags: ThreadTags.h of the SDK): [worker thread; holds m_lock] for
// AddRouteAndFirewallLists (from HandleStatsCB), and [any thread; holds m_lock] for the
// others, which the setup notice uses on the host thread as well.
#pragma once

#include "vpn/Quorlin/ApiListCopy.h"
#include "xmlui/XmlUINotice.h"

#include <string>

class VPNStats;

namespace quorlin_stats
{
// [any thread; holds m_lock] The outline list control `id` of the notice, with its
// "updaterows" and "num_columns".
XmlNode AddOutlineList(XmlUINotice& notice, const char* id, bool updateRows, const char* columns);
// [any thread; holds m_lock] A "listgroup" of that id, without or with its translated heading.
XmlNode AddGroup(const XmlNode& list, const char* id);
XmlNode AddGroup(const XmlNode& list, const char* id, const char* headingKey);
// [any thread; holds m_lock] A cell of the translator key's display text.
void AddTranslatedCell(const XmlNode& row, const char* key);
// [any thread; holds m_lock] The firewall list's column headings.
void AddFirewallHead(const XmlNode& list);

// [worker thread; holds m_lock] The route lists (non-secured, then secured; in each, the
// IPv6 and IPv4 groups in the order of their first routes) and the firewall rules, rebuilt
// whole from the copies. `narrow` is a buffer kept from one report to the next.
void AddRouteAndFirewallLists(XmlUINotice& notice, const VPNStats& stats,
                              const CRouteListCopy& nonsecure, const CRouteListCopy& secure,
                              const CFirewallRulesCopy& rules, std::string& narrow);
} // namespace quorlin_stats

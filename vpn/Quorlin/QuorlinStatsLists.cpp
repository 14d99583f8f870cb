#include "vpn/Quorlin/QuorlinStatsLists.h"

#include "platform/runtime/CIPAddr.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/Quorlin.h"
#include "xmlui/XmlPrintedChildren.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

using namespace std::string_view_literals;

namespace
{
// The firewall list's column headings, in the order of a rule's cells.
const char* const kFirewallHeadings[] = {
    UITranslator::FwInterface, UITranslator::FwPermission, UITranslator::FwProtocol,
    UITranslator::FwSrcPort,   UITranslator::FwDstPort,    UITranslator::FwDstAddr,
};

// CIPAddr::IsIPv6Address of a wide text without a narrow copy of every text: it reads up
// to the first NUL, and any character beyond 7 bits makes the text no address. Every IPv6
// text holds a ':', far cheaper to look for than the address is to parse: a text without
// one is neither copied nor parsed.
bool IsIPv6Address(std::wstring_view text, std::string& buffer)
{
    std::size_t length = 0;
    bool colon = false;
    for (; length < text.size() && text[length] != L'\0'; ++length)
    {
        colon = colon || text[length] == L':';
    }
    return colon && wendral::NarrowSevenBit(text.substr(0, length), buffer) &&
           CIPAddr::IsIPv6Address(buffer.c_str());
}

// A destination that is no address ("any", a name) is listed with the IPv4 rules. The
// address reads the log's narrow form; a 7-bit text is the same in every form.
bool IsIPv6Destination(std::wstring_view text, std::string& narrow)
{
    std::optional<std::string> converted;
    const char* destination = nullptr;
    if (wendral::NarrowSevenBit(text, narrow))
    {
        destination = narrow.c_str();
    }
    else
    {
        converted = wendral::WideToAnsi(text);
        destination = converted ? converted->c_str() : nullptr;
    }
    if (destination == nullptr || std::strchr(destination, ':') == nullptr)
    {
        return false;
    }
    std::uint32_t rc = 0;
    const CIPAddr address(rc, destination);
    return rc == 0 && address.isIPv6Addr();
}

// A group of the route or firewall list that is created by its first row. Its rows are
// written in their printed form, each a "listrow" of an id (the group's prefix and the
// row's number) open for its cells until EndRow.
class LazyGroup
{
public:
    LazyGroup(const char* id, const char* headingKey, std::string_view rowPrefix)
        : m_id(id), m_headingKey(headingKey), m_rowPrefix(rowPrefix)
    {
    }

    bool Exists() const { return m_rows.has_value(); }
    std::size_t Rows() const { return m_count; }

    XmlPrintedChildren& NextRow(const XmlNode& list)
    {
        if (!m_rows)
        {
            m_rows.emplace(quorlin_stats::AddGroup(list, m_id, m_headingKey));
        }
        char id[64];
        std::memcpy(id, m_rowPrefix.data(), m_rowPrefix.size());
        const auto end = std::to_chars(id + m_rowPrefix.size(), std::end(id), m_count++).ptr;
        m_rows->Open("listrow");
        m_rows->Attribute("id", std::string_view(id, static_cast<std::size_t>(end - id)));
        return *m_rows;
    }

    // A cell of the text made of `count` parts.
    static void AddCell(XmlPrintedChildren& row, const std::wstring_view* parts, std::size_t count)
    {
        row.Open("listrowcolumn");
        row.Attribute("label", parts, count);
        row.Close();
    }
    static void AddCell(XmlPrintedChildren& row, std::wstring_view text) { AddCell(row, &text, 1); }

    static void EndRow(XmlPrintedChildren& row) { row.Close(); }

private:
    const char* m_id;
    const char* m_headingKey;
    std::string_view m_rowPrefix; // far shorter than an id's buffer
    std::optional<XmlPrintedChildren> m_rows;
    std::size_t m_count = 0;
};

// One route list (non-secured or secured) into the route list control, from the copy that
// the change test keeps. `applied` gives the API's applied count of a family (true: IPv6).
template <typename Applied>
void AddRoutes(const XmlNode& list, const CRouteListCopy& routes, LazyGroup& v6, LazyGroup& v4,
               Applied applied, std::string& narrow)
{
    routes.ForEach(
        [&](const std::wstring_view(&cells)[CRouteListCopy::CellCount])
        {
            // "network/subnet", and " (host names)" when there are any.
            const std::wstring_view label[] = {cells[0], L"/"sv,   cells[1],
                                               L" ("sv,  cells[2], L")"sv};
            LazyGroup& group = IsIPv6Address(cells[0], narrow) ? v6 : v4;
            XmlPrintedChildren& row = group.NextRow(list);
            LazyGroup::AddCell(row, label, cells[2].empty() ? 3 : std::size(label));
            LazyGroup::EndRow(row);
        });

    // The API may apply more routes than it hands out; the note says so in the family's
    // own group. A family without a delivered route has no group and gets no note.
    for (LazyGroup* group : {&v6, &v4})
    {
        const std::uint16_t count = applied(group == &v6);
        if (group->Exists() && count > group->Rows())
        {
            const auto shown = static_cast<std::uint16_t>(group->Rows());
            XmlPrintedChildren& row = group->NextRow(list);
            LazyGroup::AddCell(row, CVpnQuorlin::FormatRouteNote(shown, count));
            LazyGroup::EndRow(row);
        }
    }
}

void AddFirewallRules(const XmlNode& list, const CFirewallRulesCopy& rules, std::string& narrow)
{
    LazyGroup v6{"group_fw_v6", UITranslator::FwIPv6GroupHeader, "id_fw_ipv6_"};
    LazyGroup v4{"group_fw_v4", UITranslator::FwIPv4GroupHeader, "id_fw_ipv4_"};
    rules.ForEach(
        [&](const std::wstring_view(&cells)[CFirewallRulesCopy::CellCount])
        {
            LazyGroup& group = IsIPv6Destination(cells[FirewallDestinationCell], narrow) ? v6 : v4;
            XmlPrintedChildren& row = group.NextRow(list);
            for (const std::wstring_view text : cells)
            {
                LazyGroup::AddCell(row, text);
            }
            LazyGroup::EndRow(row);
        });
}
} // namespace

namespace quorlin_stats
{
XmlNode AddOutlineList(XmlUINotice& notice, const char* id, bool updateRows, const char* columns)
{
    XmlUICtrl list = notice.GetControl(ControlType::OutlineListBox, id);
    list.SetAttribute("updaterows", updateRows);
    list.SetAttribute("num_columns", columns);
    return list;
}

XmlNode AddGroup(const XmlNode& list, const char* id)
{
    XmlNode group = list.AppendChild("listgroup");
    group.SetAttribute("id", id);
    return group;
}

XmlNode AddGroup(const XmlNode& list, const char* id, const char* headingKey)
{
    XmlNode group = AddGroup(list, id);
    AddTranslatedCell(group, headingKey);
    return group;
}

void AddTranslatedCell(const XmlNode& row, const char* key)
{
    row.AppendChild("listrowcolumn").SetTranslated("label", key);
}

void AddFirewallHead(const XmlNode& list)
{
    XmlNode head = list.AppendChild("listhead");
    for (const char* key : kFirewallHeadings)
    {
        head.AppendChild("listheader").SetTranslated("label", key);
    }
}

void AddRouteAndFirewallLists(XmlUINotice& notice, const VPNStats& stats,
                              const CRouteListCopy& nonsecure, const CRouteListCopy& secure,
                              const CFirewallRulesCopy& rules, std::string& narrow)
{
    XmlNode routes = AddOutlineList(notice, "routes_outlinelistbox", false, "1");
    LazyGroup nonsecureV6{"group_non_secure_v6", UITranslator::NonSecuredRoutesIPv6,
                          "id_non_secure_ipv6_"};
    LazyGroup nonsecureV4{"group_non_secure_v4", UITranslator::NonSecuredRoutes,
                          "id_non_secure_ipv4_"};
    AddRoutes(
        routes, nonsecure, nonsecureV6, nonsecureV4,
        [&stats](bool ipv6) { return stats.getAppliedNonsecureRouteCount(ipv6); }, narrow);
    LazyGroup secureV6{"group_secure_v6", UITranslator::SecuredRoutesIPv6, "id_secure_ipv6_"};
    LazyGroup secureV4{"group_secure_v4", UITranslator::SecuredRoutes, "id_secure_ipv4_"};
    AddRoutes(
        routes, secure, secureV6, secureV4,
        [&stats](bool ipv6) { return stats.getAppliedSecureRouteCount(ipv6); }, narrow);

    XmlNode firewall = AddOutlineList(notice, "firewall_outlinelistbox", false, "6");
    AddFirewallHead(firewall);
    AddFirewallRules(firewall, rules, narrow);
}
} // namespace quorlin_stats

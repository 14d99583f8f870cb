// The statistics page: the setup controls, the reports of StatsCB (detail table, routes,
// firewall rules, overview, tile lines), the resend rule of the route and firewall lists,
// and the export dialog and reset.
#include "tests/support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace
{
using Values = std::vector<std::pair<std::wstring, std::wstring>>;

// ---- reading notices --------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text)
{
    // Splits a notice into lines without their indentation, so expected texts need none. Blank
    // lines are kept as empty strings, which is why the tests that compare whole notices trim the
    // end first.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // Tabs alone are dropped; leading spaces would stay and make a comparison fail. A line of
        // nothing but tabs gives npos here and becomes an empty string.
        const auto start = line.find_first_not_of('\t');
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return lines;
}

std::string MaskTimestamp(const std::string& text)
{
    // The time of sending differs from run to run, so each timestamp value becomes "*", which the
    // expected texts contain literally. The pattern is static so that it is compiled once.
    static const std::regex stamp("timestamp=\"[^\"]*\"");
    return std::regex_replace(text, stamp, "timestamp=\"*\"");
}

// The cells of an element's children named `cell`, joined by "|"; "<unset>" for a cell
// without "label".
std::string Cells(const XmlNode& parent, const std::string& cell)
{
    // Joins the labels in document order: a row with the labels "Sent:" and "1200" reads
    // "Sent:|1200". Children of another name are skipped and add no separator.
    std::string out;
    bool first = true;
    for (XmlNode child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        if (child.GetName() != cell)
        {
            continue;
        }
        // `found` tells a missing label from an empty one. An empty label adds nothing between its
        // separators, so a firewall rule with an empty destination ends in "Any|", whereas an
        // unset cell is spelled out.
        bool found = false;
        const std::string label = child.GetAttribute("label", found);
        out += first ? "" : "|";
        out += found ? label : "<unset>";
        first = false;
    }
    return out;
}

// An outline list as lines: "head: a|b", "[group id] heading", "row id: a|b".
std::vector<std::string> ListLines(const NoticeView& view, const char* listId)
{
    // The list is flattened in document order, so comparing the result checks the order of groups
    // and rows as well as their texts. A child that is not the list head is read as a group.
    std::vector<std::string> lines;
    const XmlUICtrl list = view.Control(listId);
    for (XmlNode child = list.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        if (child.GetName() == "listhead")
        {
            lines.push_back("head: " + Cells(child, "listheader"));
            continue;
        }
        // A group's heading is a cell directly below the group, while the cells of its rows lie
        // one level deeper, inside the rows. The first direct cell is therefore the heading.
        lines.push_back("[" + child.GetAttribute("id") + "] " +
                        child.FirstChild("listrowcolumn").GetAttribute("label"));
        for (XmlNode row = child.FirstChild("listrow"); !row.IsNull(); row = row.NextSibling())
        {
            // The loop starts at the first row but then steps through siblings of whatever name,
            // so the name has to be checked again.
            if (row.GetName() == "listrow")
            {
                lines.push_back(row.GetAttribute("id") + ": " + Cells(row, "listrowcolumn"));
            }
        }
    }
    return lines;
}

// The cells of one row of a list; "<no row>" when the list has no such row.
std::string RowCells(const NoticeView& view, const char* listId, const std::string& rowId)
{
    // Goes through the flattened lines and returns the first row with this id. Group headings
    // start with "[" and so do not match a row id.
    for (const std::string& line : ListLines(view, listId))
    {
        // The ": " belongs to the comparison, so that an id which is the beginning of a longer one
        // does not match the longer row. The same two characters are cut off below:
        // "id_bytes_sent: Sent:|1200" gives "Sent:|1200".
        if (line.rfind(rowId + ": ", 0) == 0)
        {
            return line.substr(rowId.size() + 2);
        }
    }
    return "<no row>";
}

// ---- expected notice texts --------------------------------------------------------------

// Builds expected lines (without indentation) of a notice.
class Expect
{
public:
    // The builder's calls append lines in the order they are made and return the object for
    // chaining. `element` is the tag's name with its attributes exactly as the notice writes them,
    // so attribute order and spacing matter. Nothing checks that an opened element is closed
    // again.
    Expect& Open(const std::string& element)
    {
        m_lines.push_back("<" + element + ">");
        return *this;
    }
    Expect& Leaf(const std::string& element)
    {
        m_lines.push_back("<" + element + "/>");
        return *this;
    }
    // Takes the bare element name, without the attributes that Open() was given.
    Expect& Close(const std::string& name)
    {
        m_lines.push_back("</" + name + ">");
        return *this;
    }
    // Leaves the list open: the caller adds its content and then closes "outlinelistbox".
    Expect& List(const std::string& id, const char* updateRows, const char* columns)
    {
        return Open("outlinelistbox id=\"" + id + "\" updaterows=\"" + updateRows +
                    "\" num_columns=\"" + columns + "\"");
    }
    // A list without children is written as one self-closing element, so it needs its own form and
    // no Close().
    Expect& EmptyList(const std::string& id, const char* updateRows, const char* columns)
    {
        return Leaf("outlinelistbox id=\"" + id + "\" updaterows=\"" + updateRows +
                    "\" num_columns=\"" + columns + "\"");
    }
    // Leaves the group open after its heading cell. The rows follow, and the caller closes
    // "listgroup".
    Expect& Group(const std::string& id, const std::string& heading)
    {
        Open("listgroup id=\"" + id + "\"");
        return Leaf("listrowcolumn label=\"" + heading + "\"");
    }
    // Writes a complete row, closing tag included. The cells are not escaped here, so a text with
    // reserved characters would have to be given as it stands in the notice.
    Expect& Row(const std::string& id, const std::vector<std::string>& cells)
    {
        Open("listrow id=\"" + id + "\"");
        for (const std::string& cell : cells)
        {
            Leaf("listrowcolumn label=\"" + cell + "\"");
        }
        return Close("listrow");
    }
    Expect& FirewallHead()
    {
        Open("listhead");
        for (const char* label : {"Interface", "Permission", "Protocol", "Source Port",
                                  "Destination Port", "Destination Address"})
        {
            Leaf(std::string("listheader label=\"") + label + "\"");
        }
        return Close("listhead");
    }
    // Returns a reference into the builder, valid as long as the builder lives.
    const std::vector<std::string>& Get() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// ---- statistics descriptions ------------------------------------------------------------

StatsDesc ConnectedStats()
{
    // The common starting point of the tests that need a full report. Each call returns a fresh
    // description, so a test may change its own without touching another's. The State text here is
    // a value of the report and is separate from the connection state that a test injects.
    StatsDesc d;
    d.values = {
        {VPNStats::State, L"Connected"},
        {VPNStats::TunnelingMode, L"Tunnel All Traffic"},
        {VPNStats::TunnelingModeV6, L"Drop All Traffic"},
        {VPNStats::DynamicTunnelExclusion, L"None"},
        {VPNStats::DynamicTunnelInclusion, L"None"},
        {VPNStats::TimeConnected, L"01:02:03"},
        {VPNStats::SessionDisconnect, L"None"},
        {VPNStats::MgmtTunState, L"Disconnected (user tunnel active)"},
        {VPNStats::ClientAddress, L"10.8.0.5"},
        {VPNStats::ClientAddressV6, L"fd00::5"},
        {VPNStats::ServerAddress, L"192.0.2.10"},
        {VPNStats::BytesSent, L"1200"},
        {VPNStats::BytesReceived, L"3400"},
        {VPNStats::PacketsSent, L"12"},
        {VPNStats::PacketsReceived, L"34"},
        {VPNStats::ControlPacketsSent, L"5"},
        {VPNStats::ControlPacketsReceived, L"6"},
        {VPNStats::AdministrativeDomain, L"corp.example"},
        {VPNStats::ProfileName, L"Corporate"},
        {VPNStats::ProxyHostName, L"proxy.corp.example"},
        {VPNStats::ProxyPort, L"8080"},
        {VPNStats::FipsMode, L"Disabled"},
        {VPNStats::TrustedNetworkDetectionMode, L"Enabled"},
        {VPNStats::AlwaysOnMode, L"Disabled"},
        {VPNStats::MUSStatus, L"Unrecognized"},
        {VPNStats::MUSHost, L"mus.corp.example"},
    };
    // The leading flag marks the protocol as active; an inactive one would not reach the transport
    // rows.
    d.protocols = {ProtocolDesc{true, L"DTLS", L"AES256", L"None"}};
    d.nonsecureRoutes = {RouteDesc{L"192.168.1.0", L"255.255.255.0", L""}};
    d.secureRoutes = {RouteDesc{L"0.0.0.0", L"0.0.0.0", L""}};
    d.firewall = {FirewallDesc{L"Permit", L"Tunnel", L"Any", L"Any", L"10.0.0.0", L"Any"}};
    // The applied counts equal the number of delivered routes, one of each kind, so the route list
    // gets no note row unless a test raises a count.
    d.appliedNonsecureV4 = 1;
    d.appliedSecureV4 = 1;
    return d;
}

// Replaces the value in place or appends it when the key is missing, so a key that is there once
// stays there once and the order of the others does not change.
void SetValue(StatsDesc& d, const std::wstring& key, const std::wstring& value)
{
    for (auto& v : d.values)
    {
        if (v.first == key)
        {
            v.second = value;
            return;
        }
    }
    d.values.emplace_back(key, value);
}

// Takes a key out of the report altogether, which is different from giving it an empty text. A key
// that is not there is no error.
void RemoveValue(StatsDesc& d, const std::wstring& key)
{
    for (auto it = d.values.begin(); it != d.values.end(); ++it)
    {
        if (it->first == key)
        {
            // Erasing invalidates the iterator, so the function returns instead of going on with
            // the loop.
            d.values.erase(it);
            return;
        }
    }
}

// Test names from the cases' names.
struct CaseNameOf
{
    // A template, so that one object names the cases of several unrelated structs; each needs a
    // `name` member. GoogleTest wants these names unique within a suite and made of letters,
    // digits and underscores.
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& testInfo) const
    {
        return testInfo.param.name;
    }
};
const CaseNameOf CaseName{};

// ---- the fixture ------------------------------------------------------------------------

class StatsTest : public ModuleFixture
{
protected:
    void StartConnected()
    {
        // Goes through the disconnected state first and then injects the connected one. The
        // notices and API calls caused on the way are thrown away, so a test sees just what it
        // sets off itself.
        StartDisconnected();
        Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
        Settle();
        TakeNotices();
        TakeCalls();
    }

    // Shows a sub-status line in the tile (a status-only prompt with a network-access
    // entry), as the credential prompts do.
    void ShowSubstatus()
    {
        PromptDesc prompt;
        prompt.type = ConnectPromptType::StatusOnly;
        PromptEntryDesc entry;
        entry.name = L"net_access";
        entry.label = L"Checking network access";
        entry.type = PromptEntryType::Label;
        prompt.entries.push_back(entry);
        Sim().InjectPrompt(prompt);
        Settle();
        // The notices and calls of the prompt itself are dropped, so that they do not mix with
        // those of the report that follows.
        TakeNotices();
        TakeCalls();
    }

    // Injects one report; the notice it produced (its statistics update). Fails the test
    // unless exactly one statistics update was sent.
    NoticeView Report(const StatsDesc& stats)
    {
        // Settle() lets the module work through the report before the notices are taken. Other
        // notices taken along with the update are discarded.
        Sim().InjectStats(stats);
        Settle();
        std::vector<NoticeView> updates;
        for (NoticeView& view : TakeNoticeViews())
        {
            if (view.RootAttr("tag") == "stat_update")
            {
                updates.push_back(std::move(view));
            }
        }
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded and the function goes on: with no update it returns a view of an empty text,
        // with several the first one.
        EXPECT_EQ(updates.size(), 1u);
        if (updates.empty())
        {
            return NoticeView("");
        }
        return std::move(updates.front());
    }

    NoticeView SetupNotice()
    {
        // Registers and starts the module without injecting a connection state, so the notice
        // shows the values the page has before any report.
        Register();
        EXPECT_EQ(Start(), 0);
        for (NoticeView& view : TakeNoticeViews())
        {
            if (view.Type() == "setup")
            {
                // `view` refers to an element of a temporary vector, so it is moved out before the
                // vector goes away.
                return std::move(view);
            }
        }
        ADD_FAILURE() << "no setup notice";
        return NoticeView("");
    }
};

// ---- the setup notice -------------------------------------------------------------------

TEST_F(StatsTest, SetupNoticeBuildsThePageWithStartValues)
{
    const NoticeView setup = SetupNotice();
    ASSERT_TRUE(setup.Valid());

    // The statistics part runs from the detail table to the end of the notice.
    const std::vector<std::string> all = Lines(setup.Text());
    // What comes before the detail table is built by other parts of the module and is not compared
    // here.
    auto begin = all.begin();
    // rfind() with position 0 gives 0 when the line starts with the text and npos otherwise. The
    // loop therefore goes on while the result is not zero and stops at the match.
    while (begin != all.end() && begin->rfind("<outlinelistbox id=\"stat_outlinelistbox\"", 0))
    {
        ++begin;
    }
    ASSERT_NE(begin, all.end());
    std::vector<std::string> part(begin, all.end());
    // The expected lines begin inside the root element, so its closing tag and the blank lines
    // around it are taken off the end.
    while (!part.empty() && (part.back().empty() || part.back() == "</wdguiNotice>"))
    {
        part.pop_back();
    }

    Expect e;
    // The detail table has updaterows "false" here and "true" in the reports, while the overview
    // has "true" in both. The route and firewall lists have "false" in both.
    e.List("stat_outlinelistbox", "false", "2");
    e.Group("group_connection_info", "Connection Information")
        .Row("id_stat_state", {"State:", "Disconnected"})
        .Row("id_tunnel_mode_v4", {"Tunnel Mode (IPv4):", "Not Available"})
        .Row("id_tunnel_mode_v6", {"Tunnel Mode (IPv6):", "Not Available"})
        .Row("id_tunnel_dyn_exc", {"Dynamic Tunnel Exclusion:", "Not Available"})
        .Row("id_tunnel_dyn_inc", {"Dynamic Tunnel Inclusion:", "Not Available"})
        .Row("id_time_connected", {"Duration:", "00:00:00"})
        .Row("id_session_disconnect", {"Session Disconnect:", "None"})
        .Close("listgroup");
    e.Group("group_addr_info", "Address Information")
        .Row("id_client_addr_ipv4", {"Client (IPv4):", "Not Available"})
        .Row("id_client_addr_ipv6", {"Client (IPv6):", "Not Available"})
        .Row("id_server_addr", {"Server:", "Not Available"})
        .Close("listgroup");
    e.Group("group_bytes", "Bytes")
        .Row("id_bytes_sent", {"Sent:", "0"})
        .Row("id_bytes_recv", {"Received:", "0"})
        .Close("listgroup");
    e.Group("group_frames", "Frames")
        .Row("id_frames_sent", {"Sent:", "0"})
        .Row("id_frames_recv", {"Received:", "0"})
        .Close("listgroup");
    e.Group("group_ctrl_frames", "Control Frames")
        .Row("id_ctrl_frames_sent", {"Sent:", "0"})
        .Row("id_ctrl_frames_recv", {"Received:", "0"})
        .Close("listgroup");
    e.Group("group_client_mgmt", "Client Management")
        .Row("id_admin_domain", {"Administrative Domain:", "Not Available"})
        .Row("id_profile_name", {"Profile Name:", "Not Available"})
        .Close("listgroup");
    e.Group("group_transport_info", "Transport Information")
        .Row("id_protocol", {"Protocol:", "Not Available"})
        .Row("id_cipher", {"Cipher:", "Not Available"})
        .Row("id_compression", {"Compression:", "Not Available"})
        .Row("id_proxy_addr", {"Proxy Address:", "No Proxy"})
        .Close("listgroup");
    e.Group("group_feature_config", "Feature Configuration")
        .Row("id_fips_mode", {"FIPS Mode:", "Not Available"})
        .Row("id_tnd_mode", {"Trusted Network Detection:", "Not Available"})
        .Row("id_always_on_mode", {"Always On:", "Not Available"})
        .Close("listgroup");
    e.Group("group_sms", "Secure Mobility Solution")
        .Row("id_secure_mobility_soln_status", {"Status:", "Not Available"})
        .Row("id_secure_mobility_soln_appl", {"Appliance:", "Not Available"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    e.Leaf("button id=\"stat_reset_btn\" label=\"Reset\" disabled=\"true\" "
           "OnPress=\"stat_reset_btn_OnPress\"");
    e.Leaf("button id=\"stat_export_btn\" label=\"Export Stats...\" "
           "OnPress=\"stat_export_btn_OnPress\"");
    // With nothing to show, the route list is a single self-closing element. The firewall list is
    // not, because its heading row is there without any rule.
    e.EmptyList("routes_outlinelistbox", "false", "1");
    e.List("firewall_outlinelistbox", "false", "6").FirewallHead().Close("outlinelistbox");
    e.List("overview_stat_outlinelistbox", "true", "2");
    // The overview reuses row ids of the detail table, even for other content: id_tunnel_mode_v4
    // holds the client address here. A row is therefore identified by its list and its id
    // together, as RowCells() takes them.
    e.Group("group_vpn", "VPN (Disconnected)")
        .Row("id_bytes_sent", {"Bytes Sent:", "0"})
        .Row("id_bytes_recv", {"Bytes Received:", "0"})
        .Row("id_time_connected", {"Time Connected:", "00:00:00"})
        .Row("id_tunnel_mode_v4", {"Client Address (IPv4):", "Not Available"})
        .Row("id_tunnel_mode_v6", {"Client Address (IPv6):", "Not Available"})
        .Row("id_server_addr", {"Server Address:", "Not Available"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    EXPECT_EQ(part, e.Get());

    // The event names written into the buttons must be known to the module by now, or a press
    // would be an unknown event.
    EXPECT_EQ(Module().LookupControl("stat_reset_btn_OnPress"), ControlKind::StatsReset);
    EXPECT_EQ(Module().LookupControl("stat_export_btn_OnPress"), ControlKind::StatsExport);
}

// ---- a full report ----------------------------------------------------------------------

TEST_F(StatsTest, FullReportWhileConnected)
{
    StartConnected();
    StatsDesc stats = ConnectedStats();
    // One route of each address family, so that two groups appear. The second has a host name,
    // which is shown in parentheses behind the route.
    stats.nonsecureRoutes = {RouteDesc{L"192.168.1.0", L"255.255.255.0", L""},
                             RouteDesc{L"fe80::", L"64", L"printer.local"}};
    stats.secureRoutes = {RouteDesc{L"0.0.0.0", L"0.0.0.0", L""}};
    // Three routes applied but one delivered: the list must add "Note: 1 of 3 routes shown" under
    // the next free number, id_secure_ipv4_1.
    stats.appliedSecureV4 = 3;
    stats.firewall = {FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"Any", L"10.0.0.0", L"443"},
                      FirewallDesc{L"Deny", L"Public", L"Any", L"Any", L"::", L"Any"}};

    const NoticeView report = Report(stats);
    ASSERT_TRUE(report.Valid());

    Expect e;
    e.Open("wdguiNotice module=\"com.tovrin.wendral.presentation.vpn\" type=\"update\" "
           "tag=\"stat_update\" timestamp=\"*\"");
    // The two tile lines come before the tables. The left one is the connection's duration, the
    // right one the address family of the server, here 192.0.2.10.
    e.Leaf("label id=\"simple_substatus_left\" value=\"01:02:03\"");
    e.Leaf("label id=\"simple_substatus_right\" value=\"IPv4\"");
    e.List("stat_outlinelistbox", "true", "2");
    // Compared with the setup notice this group has one more row, the management connection's
    // state.
    e.Group("group_connection_info", "Connection Information")
        .Row("id_stat_state", {"State:", "Connected"})
        .Row("id_tunnel_mode_v4", {"Tunnel Mode (IPv4):", "Tunnel All Traffic"})
        .Row("id_tunnel_mode_v6", {"Tunnel Mode (IPv6):", "Drop All Traffic"})
        .Row("id_tunnel_dyn_exc", {"Dynamic Tunnel Exclusion:", "None"})
        .Row("id_tunnel_dyn_inc", {"Dynamic Tunnel Inclusion:", "None"})
        .Row("id_time_connected", {"Duration:", "01:02:03"})
        .Row("id_session_disconnect", {"Session Disconnect:", "None"})
        .Row("id_stat_mgmt_tun_state",
             {"Management Connection State:", "Disconnected (user tunnel active)"})
        .Close("listgroup");
    e.Group("group_addr_info", "Address Information")
        .Row("id_client_addr_ipv4", {"Client (IPv4):", "10.8.0.5"})
        .Row("id_client_addr_ipv6", {"Client (IPv6):", "fd00::5"})
        .Row("id_server_addr", {"Server:", "192.0.2.10"})
        .Close("listgroup");
    e.Group("group_bytes", "Bytes")
        .Row("id_bytes_sent", {"Sent:", "1200"})
        .Row("id_bytes_recv", {"Received:", "3400"})
        .Close("listgroup");
    e.Group("group_frames", "Frames")
        .Row("id_frames_sent", {"Sent:", "12"})
        .Row("id_frames_recv", {"Received:", "34"})
        .Close("listgroup");
    e.Group("group_ctrl_frames", "Control Frames")
        .Row("id_ctrl_frames_sent", {"Sent:", "5"})
        .Row("id_ctrl_frames_recv", {"Received:", "6"})
        .Close("listgroup");
    e.Group("group_client_mgmt", "Client Management")
        .Row("id_admin_domain", {"Administrative Domain:", "corp.example"})
        .Row("id_profile_name", {"Profile Name:", "Corporate"})
        .Close("listgroup");
    // Protocol, cipher and compression come from the active protocol entry. The proxy cell joins
    // two values, host and port, with a colon.
    e.Group("group_transport_info", "Transport Information")
        .Row("id_protocol", {"Protocol:", "DTLS"})
        .Row("id_cipher", {"Cipher:", "AES256"})
        .Row("id_compression", {"Compression:", "None"})
        .Row("id_proxy_addr", {"Proxy Address:", "proxy.corp.example:8080"})
        .Close("listgroup");
    e.Group("group_feature_config", "Feature Configuration")
        .Row("id_fips_mode", {"FIPS Mode:", "Disabled"})
        .Row("id_tnd_mode", {"Trusted Network Detection:", "Enabled"})
        .Row("id_always_on_mode", {"Always On:", "Disabled"})
        .Close("listgroup");
    e.Group("group_sms", "Secure Mobility Solution")
        .Row("id_secure_mobility_soln_status", {"Status:", "Unrecognized"})
        .Row("id_secure_mobility_soln_appl", {"Appliance:", "mus.corp.example"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    e.List("routes_outlinelistbox", "false", "1");
    e.Group("group_non_secure_v4", "Non-Secured Routes (IPv4)")
        .Row("id_non_secure_ipv4_0", {"192.168.1.0/255.255.255.0"})
        .Close("listgroup");
    e.Group("group_non_secure_v6", "Non-Secured Routes (IPv6)")
        .Row("id_non_secure_ipv6_0", {"fe80::/64 (printer.local)"})
        .Close("listgroup");
    e.Group("group_secure_v4", "Secured Routes (IPv4)")
        .Row("id_secure_ipv4_0", {"0.0.0.0/0.0.0.0"})
        .Row("id_secure_ipv4_1", {"Note: 1 of 3 routes shown"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    e.List("firewall_outlinelistbox", "false", "6").FirewallHead();
    e.Group("group_fw_v4", "Firewall Rules (IPv4)")
        .Row("id_fw_ipv4_0", {"Tunnel", "Permit", "TCP", "Any", "443", "10.0.0.0"})
        .Close("listgroup");
    // Numbering starts anew in each group, so the second rule of the report is number 0 here.
    e.Group("group_fw_v6", "Firewall Rules (IPv6)")
        .Row("id_fw_ipv6_0", {"Public", "Deny", "Any", "Any", "Any", "::"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    e.List("overview_stat_outlinelistbox", "true", "2");
    // The heading carries the report's State text in parentheses, and the session disconnect row
    // is present, unlike in the setup notice.
    e.Group("group_vpn", "VPN (Connected)")
        .Row("id_bytes_sent", {"Bytes Sent:", "1200"})
        .Row("id_bytes_recv", {"Bytes Received:", "3400"})
        .Row("id_time_connected", {"Time Connected:", "01:02:03"})
        .Row("id_session_disconnect", {"Session Disconnect:", "None"})
        .Row("id_tunnel_mode_v4", {"Client Address (IPv4):", "10.8.0.5"})
        .Row("id_tunnel_mode_v6", {"Client Address (IPv6):", "fd00::5"})
        .Row("id_server_addr", {"Server Address:", "192.0.2.10"})
        .Close("listgroup");
    e.Close("outlinelistbox");
    e.Close("wdguiNotice");

    // The whole notice is compared line by line, so a change in the order of elements, in an
    // attribute or in spacing fails this test. Blank lines at the end do not count.
    std::vector<std::string> lines = Lines(MaskTimestamp(report.Text()));
    while (!lines.empty() && lines.back().empty())
    {
        lines.pop_back();
    }
    EXPECT_EQ(lines, e.Get());
}

TEST_F(StatsTest, RowsOfTheFirstReportAreNotInTheSetupNotice)
{
    const NoticeView setup = SetupNotice();
    EXPECT_EQ(RowCells(setup, "stat_outlinelistbox", "id_stat_mgmt_tun_state"), "<no row>");
    EXPECT_EQ(RowCells(setup, "overview_stat_outlinelistbox", "id_session_disconnect"), "<no row>");
    // The module is brought into a known state first, and the notices of that change are dropped,
    // so that the report is looked at by itself.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    TakeNotices();

    // A report with two values only: the rows missing above must now appear, and the others fall
    // back to their default text.
    StatsDesc stats;
    stats.values = {{VPNStats::MgmtTunState, L"Connected"}, {VPNStats::SessionDisconnect, L"None"}};
    const NoticeView report = Report(stats);
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_stat_mgmt_tun_state"),
              "Management Connection State:|Connected");
    EXPECT_EQ(RowCells(report, "overview_stat_outlinelistbox", "id_session_disconnect"),
              "Session Disconnect:|None");
    // A key the report does not carry shows what the API gives for it.
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_fips_mode"), "FIPS Mode:|Not Available");
    // This heading follows the report's State value and not the module's connection state: the
    // state injected above is Disconnected, but the report carries no State, so the heading says
    // "Not Available".
    EXPECT_EQ(report.Control("overview_stat_outlinelistbox")
                  .FirstChild("listgroup")
                  .FirstChild("listrowcolumn")
                  .GetAttribute("label"),
              "VPN (Not Available)");
}

// ---- when the route and firewall lists are sent -----------------------------------------

struct ResendCase
{
    // A case describes two reports in a row. `before` shapes the first one, `change` edits the
    // same description for the second, and `listsResent` says whether the second must bring the
    // route and firewall lists again.
    const char* name;
    int state; // 1 connected, 4 disconnected
    // Plain function pointers: the lambdas in the table convert to them because they capture
    // nothing.
    void (*change)(StatsDesc&);
    bool listsResent;
    // The default lets the rows that start from the unchanged ConnectedStats() leave this member
    // out.
    void (*before)(StatsDesc&) = nullptr; // what the first report differs in
};

// A failing case is reported by its name.
void PrintTo(const ResendCase& c, std::ostream* os)
{
    *os << c.name;
}

void NoChange(StatsDesc&) {}

// While connected, the lists go out again when something they are compared by has changed: routes,
// rules, applied counts or the State text. Counters such as BytesSent are not part of that. While
// disconnected they go with equal reports too. An applied count that rises by one is a change even
// though no delivered route differs, because a note row may depend on it.
const ResendCase kResendCases[] = {
    {"connected_equal_reports", 1, NoChange, false},
    {"disconnected_equal_reports", 4, NoChange, true},
    {"applied_nonsecure_v4", 1, [](StatsDesc& d) { d.appliedNonsecureV4++; }, true},
    {"applied_nonsecure_v6", 1, [](StatsDesc& d) { d.appliedNonsecureV6++; }, true},
    {"applied_secure_v4", 1, [](StatsDesc& d) { d.appliedSecureV4++; }, true},
    {"applied_secure_v6", 1, [](StatsDesc& d) { d.appliedSecureV6++; }, true},
    {"nonsecure_route", 1, [](StatsDesc& d) { d.nonsecureRoutes[0]->hosts = L"nas.local"; }, true},
    {"secure_route", 1,
     [](StatsDesc& d) {
         // The applied count stays as it was, so the delivered route is the sole difference
         // between the two reports.
         d.secureRoutes.push_back(RouteDesc{L"10.0.0.0", L"255.0.0.0", L""});
     },
     true},
    {"state_text", 1, [](StatsDesc& d) { SetValue(d, VPNStats::State, L"Reconnecting"); }, true},
    // A firewall rule that changed alone is shown with the next report.
    {"firewall_port_alone", 1, [](StatsDesc& d) { d.firewall[0]->dstPorts = L"22"; }, true},
    {"firewall_permission_alone", 1, [](StatsDesc& d) { d.firewall[0]->permission = L"Deny"; },
     true},
    {"firewall_rule_added", 1,
     [](StatsDesc& d) {
         d.firewall.push_back(FirewallDesc{L"Deny", L"Public", L"Any", L"Any", L"::", L"Any"});
     },
     true},
    {"firewall_rule_removed", 1, [](StatsDesc& d) { d.firewall.clear(); }, true},
    // The same texts in other cells are another rule.
    {"firewall_text_moves_to_next_cell", 1,
     [](StatsDesc& d)
     {
         // Read in the order of the list's columns, interface and permission give "TunnelPermit"
         // before and after. A comparison of texts simply joined together would miss the change.
         d.firewall[0]->iface = L"TunnelPermit";
         d.firewall[0]->permission = L"";
     },
     true},
    // Changes that a fingerprint of separated texts takes for the same rules: a character
    // moving from the end of one cell to the start of the next, and a null entry put
    // before a rule whose first text loses its first letter.
    {"firewall_character_moves_to_next_cell", 1,
     [](StatsDesc& d)
     {
         // If U+00FF stood between the cells as a separator, both reports would read "Tunnel",
         // U+00FF, U+00FF, "Permit", although the character has moved from the end of the
         // interface to the start of the permission.
         d.firewall[0]->iface = L"Tunnel";
         d.firewall[0]->permission = L"\u00FFPermit";
     },
     true, [](StatsDesc& d) { d.firewall[0]->iface = L"Tunnel\u00FF"; }},
    {"route_character_moves_to_next_cell", 1,
     [](StatsDesc& d)
     {
         // The same shift between two cells of a route: the first report has U+00FF at the end of
         // the network, the second at the start of the mask.
         d.nonsecureRoutes[0]->network = L"192.168.1.0";
         d.nonsecureRoutes[0]->subnet = L"\u00FF255.255.255.0";
     },
     true, [](StatsDesc& d) { d.nonsecureRoutes[0]->network = L"192.168.1.0\u00FF"; }},
    {"firewall_null_entry_for_first_letter", 1,
     [](StatsDesc& d)
     {
         // The insertion moves the rule from index 0 to index 1, which is why the next line edits
         // the second entry.
         d.firewall.insert(d.firewall.begin(), std::nullopt);
         d.firewall[1]->iface = L"Tunnel";
     },
     true, [](StatsDesc& d) { d.firewall[0]->iface = L"ZTunnel"; }},
    {"counters_alone", 1, [](StatsDesc& d) { SetValue(d, VPNStats::BytesSent, L"9999"); }, false},
    // Texts beyond 7 bits are compared exactly as well: one that gains or loses such a
    // character with its length unchanged is a change, the same one again is none.
    {"route_text_turns_wide", 1, [](StatsDesc& d) { d.nonsecureRoutes[0]->hosts = L"caf\u00E9"; },
     true, [](StatsDesc& d) { d.nonsecureRoutes[0]->hosts = L"cafe"; }},
    {"route_text_turns_narrow", 1, [](StatsDesc& d) { d.nonsecureRoutes[0]->hosts = L"cafe"; },
     true, [](StatsDesc& d) { d.nonsecureRoutes[0]->hosts = L"caf\u00E9"; }},
    {"wide_texts_unchanged", 1, NoChange, false,
     [](StatsDesc& d)
     {
         // Set by `before`, so both reports hold the same wide texts and the second must not send
         // the lists.
         d.nonsecureRoutes[0]->hosts = L"caf\u00E9";
         d.firewall[0]->dstAddr = L"\u00E9.example";
     }},
};

class StatsResendTest : public StatsTest, public ::testing::WithParamInterface<ResendCase>
{
};

TEST_P(StatsResendTest, ListsFollowWhatChanged)
{
    const ResendCase& c = GetParam();
    if (c.state == 1)
    {
        StartConnected();
    }
    else
    {
        StartDisconnected();
    }

    // The description says "Connected" in both branches. What differs between the rows with state
    // 1 and state 4 is the state that was injected into the module.
    StatsDesc stats = ConnectedStats();
    if (c.before != nullptr)
    {
        c.before(stats);
    }
    // No report came before this one, so both lists must be there whatever the state.
    const NoticeView first = Report(stats);
    EXPECT_TRUE(first.Has("routes_outlinelistbox"));
    EXPECT_TRUE(first.Has("firewall_outlinelistbox"));

    // The same object is edited and reported again, so the second report differs from the first by
    // this change and nothing else.
    c.change(stats);
    const NoticeView second = Report(stats);
    // The two lists travel together: a change in a route alone brings the firewall list again too,
    // and the other way round.
    EXPECT_EQ(second.Has("routes_outlinelistbox"), c.listsResent);
    EXPECT_EQ(second.Has("firewall_outlinelistbox"), c.listsResent);
    // The detail table and the overview go with every report.
    EXPECT_EQ(second.Attr("stat_outlinelistbox", "updaterows"), "true");
    EXPECT_EQ(second.Attr("overview_stat_outlinelistbox", "updaterows"), "true");

    // What was sent is remembered: the same report again sends no lists while connected.
    const NoticeView third = Report(stats);
    // The third report equals the second, not the first. It would bring the lists again if the
    // module kept comparing with what it had sent first.
    EXPECT_EQ(third.Has("routes_outlinelistbox"), c.state == 4);
    EXPECT_EQ(third.Has("firewall_outlinelistbox"), c.state == 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsResendTest, ::testing::ValuesIn(kResendCases), CaseName);

TEST_F(StatsTest, ListsAreSentAgainAfterTheStateChanges)
{
    // The same description is used throughout, so whatever differs between the reports of this
    // test comes from the connection state. The first report sends the lists and its repetition
    // does not.
    StartConnected();
    const StatsDesc stats = ConnectedStats();
    EXPECT_TRUE(Report(stats).Has("routes_outlinelistbox"));
    EXPECT_FALSE(Report(stats).Has("routes_outlinelistbox"));

    // While disconnected the lists go with both of the next reports, though nothing in them has
    // changed.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    TakeNotices();
    EXPECT_TRUE(Report(stats).Has("routes_outlinelistbox"));
    EXPECT_TRUE(Report(stats).Has("routes_outlinelistbox"));

    // A new connected state does not by itself make the module forget what it sent.
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNotices();
    // The last lists were sent with this very fingerprint while disconnected.
    EXPECT_FALSE(Report(stats).Has("routes_outlinelistbox"));
}

// ---- the route list ---------------------------------------------------------------------

struct RouteCase
{
    // A case gives the delivered routes, the counts of applied ones, and the whole list in the
    // form that ListLines() writes.
    const char* name;
    // An entry without a value stands for a null route in the API's list.
    std::vector<std::optional<RouteDesc>> nonsecure, secure;
    // The counts are separate from the lists above and may be higher or lower than the number of
    // routes delivered; several rows depend on such a difference.
    std::uint16_t appliedNonsecureV4, appliedNonsecureV6, appliedSecureV4, appliedSecureV6;
    std::vector<std::string> lines;
};

// A failing case is reported by its name.
void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::wstring kLoneSurrogate(1, static_cast<wchar_t>(0xD800));

const RouteCase kRouteCases[] = {
    {"no_routes", {}, {}, 0, 0, 0, 0, {}},
    {"groups_in_order_of_first_route_ids_per_group",
     {RouteDesc{L"fd00:1::", L"64", L""}, RouteDesc{L"10.0.0.0", L"255.0.0.0", L""},
      RouteDesc{L"fd00:2::", L"64", L""}, RouteDesc{L"172.16.0.0", L"255.240.0.0", L""}},
     {RouteDesc{L"192.168.0.0", L"255.255.0.0", L""}, RouteDesc{L"::", L"0", L""}},
     2,
     2,
     1,
     1,
     {"[group_non_secure_v6] Non-Secured Routes (IPv6)", "id_non_secure_ipv6_0: fd00:1::/64",
      "id_non_secure_ipv6_1: fd00:2::/64", "[group_non_secure_v4] Non-Secured Routes (IPv4)",
      "id_non_secure_ipv4_0: 10.0.0.0/255.0.0.0", "id_non_secure_ipv4_1: 172.16.0.0/255.240.0.0",
      "[group_secure_v4] Secured Routes (IPv4)", "id_secure_ipv4_0: 192.168.0.0/255.255.0.0",
      "[group_secure_v6] Secured Routes (IPv6)", "id_secure_ipv6_0: ::/0"}},
    {"host_names",
     {RouteDesc{L"10.1.0.0", L"255.255.0.0", L"wiki.corp.example, git.corp.example"},
      RouteDesc{L"10.2.0.0", L"255.255.0.0", L""}},
     {},
     2,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)",
      "id_non_secure_ipv4_0: 10.1.0.0/255.255.0.0 (wiki.corp.example, git.corp.example)",
      "id_non_secure_ipv4_1: 10.2.0.0/255.255.0.0"}},
    {"null_entries_skipped",
     {std::nullopt, RouteDesc{L"10.0.0.0", L"255.0.0.0", L""}, std::nullopt},
     {std::nullopt},
     1,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)",
      "id_non_secure_ipv4_0: 10.0.0.0/255.0.0.0"}},
    {"ipv6_detection_by_network",
     {RouteDesc{L"::ffff:10.0.0.0", L"104", L""}, RouteDesc{L"2001:db8::", L"32", L""},
      RouteDesc{L"not-an-address", L"x", L""}, RouteDesc{L"10.0.0.256", L"8", L""}},
     {},
     2,
     2,
     0,
     0,
     {"[group_non_secure_v6] Non-Secured Routes (IPv6)",
      "id_non_secure_ipv6_0: ::ffff:10.0.0.0/104", "id_non_secure_ipv6_1: 2001:db8::/32",
      "[group_non_secure_v4] Non-Secured Routes (IPv4)", "id_non_secure_ipv4_0: not-an-address/x",
      "id_non_secure_ipv4_1: 10.0.0.256/8"}},
    {"note_rows_take_the_next_number",
     {RouteDesc{L"10.0.0.0", L"255.0.0.0", L""}, RouteDesc{L"10.1.0.0", L"255.255.0.0", L""}},
     {RouteDesc{L"fd00::", L"8", L""}},
     5,
     0,
     0,
     200,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)", "id_non_secure_ipv4_0: 10.0.0.0/255.0.0.0",
      "id_non_secure_ipv4_1: 10.1.0.0/255.255.0.0",
      "id_non_secure_ipv4_2: Note: 2 of 5 routes shown", "[group_secure_v6] Secured Routes (IPv6)",
      "id_secure_ipv6_0: fd00::/8", "id_secure_ipv6_1: Note: 1 of 200 routes shown"}},
    {"applied_without_delivered_routes_shows_nothing",
     {RouteDesc{L"10.0.0.0", L"255.0.0.0", L""}},
     {},
     1,
     7,
     9,
     4,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)",
      "id_non_secure_ipv4_0: 10.0.0.0/255.0.0.0"}},
    {"applied_not_above_delivered_gives_no_note",
     {RouteDesc{L"10.0.0.0", L"255.0.0.0", L""}, RouteDesc{L"10.1.0.0", L"255.255.0.0", L""}},
     {},
     1,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)", "id_non_secure_ipv4_0: 10.0.0.0/255.0.0.0",
      "id_non_secure_ipv4_1: 10.1.0.0/255.255.0.0"}},
    {"texts_beyond_7_bits_and_references",
     {RouteDesc{L"10.3.0.0", L"255.255.0.0", L"caf\u00E9 <a&b> \"x\""}},
     {},
     1,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)",
      "id_non_secure_ipv4_0: 10.3.0.0/255.255.0.0 (caf\xC3\xA9 <a&b> \"x\")"}},
    // A NUL ends the cell's text, whichever part of it holds one.
    {"a_nul_ends_the_text",
     {RouteDesc{L"10.4.0.0", std::wstring(L"255\0.0", 6), L"hidden"}},
     {},
     1,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)", "id_non_secure_ipv4_0: 10.4.0.0/255"}},
    {"unconvertible_text_leaves_the_cell_unset",
     {RouteDesc{L"10.0.0.0", L"255.0.0.0", kLoneSurrogate}},
     {},
     1,
     0,
     0,
     0,
     {"[group_non_secure_v4] Non-Secured Routes (IPv4)", "id_non_secure_ipv4_0: <unset>"}},
};

class StatsRouteTest : public StatsTest, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(StatsRouteTest, RouteRows)
{
    const RouteCase& c = GetParam();
    StartDisconnected();
    StatsDesc stats;
    // The report holds a State text and the case's routes and nothing else, so the route list
    // depends on the case alone.
    stats.values = {{VPNStats::State, L"Disconnected"}};
    stats.nonsecureRoutes = c.nonsecure;
    stats.secureRoutes = c.secure;
    stats.appliedNonsecureV4 = c.appliedNonsecureV4;
    stats.appliedNonsecureV6 = c.appliedNonsecureV6;
    stats.appliedSecureV4 = c.appliedSecureV4;
    stats.appliedSecureV6 = c.appliedSecureV6;

    const NoticeView report = Report(stats);
    // This has to be checked before the rows are: a list missing altogether could read as an empty
    // one, which is just what the case without routes expects.
    ASSERT_TRUE(report.Has("routes_outlinelistbox"));
    EXPECT_EQ(report.Attr("routes_outlinelistbox", "updaterows"), "false");
    EXPECT_EQ(report.Attr("routes_outlinelistbox", "num_columns"), "1");
    // Comparing the complete list catches additional rows and groups as well as wrong ones.
    EXPECT_EQ(ListLines(report, "routes_outlinelistbox"), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsRouteTest, ::testing::ValuesIn(kRouteCases), CaseName);

TEST_F(StatsTest, ThousandsOfRoutesAreAllListed)
{
    // The numbers are large enough to show a limit on the rows if there were one, for routes and
    // rules alike.
    StartDisconnected();
    StatsDesc stats;
    constexpr int kRoutes = 3000;
    for (int i = 0; i < kRoutes; ++i)
    {
        // Builds a different network for each i: 2999 / 256 is 11 and 2999 % 256 is 183, so the
        // last one is 10.11.183.0.
        const std::wstring network =
            L"10." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256) + L".0";
        stats.nonsecureRoutes.push_back(RouteDesc{network, L"255.255.255.0", L""});
        // The port is the loop's number, so a rule's row shows both its position and whether it
        // kept its own network.
        stats.firewall.push_back(
            FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"Any", network, std::to_wstring(i)});
    }
    // More applied than the 3000 delivered, so the note row is expected behind the last route.
    stats.appliedNonsecureV4 = 4000;

    const NoticeView report = Report(stats);
    const std::vector<std::string> routes = ListLines(report, "routes_outlinelistbox");
    ASSERT_EQ(routes.size(), 1u + kRoutes + 1u);
    EXPECT_EQ(routes[1], "id_non_secure_ipv4_0: 10.0.0.0/255.255.255.0");
    EXPECT_EQ(routes[kRoutes], "id_non_secure_ipv4_2999: 10.11.183.0/255.255.255.0");
    EXPECT_EQ(routes[kRoutes + 1], "id_non_secure_ipv4_3000: Note: 3000 of 4000 routes shown");

    const std::vector<std::string> rules = ListLines(report, "firewall_outlinelistbox");
    // The heading row and the group's heading come first, then 3000 rules. There is no note, so
    // the last rule is the last line, at index 3001.
    ASSERT_EQ(rules.size(), 2u + kRoutes);
    EXPECT_EQ(rules[2 + kRoutes - 1], "id_fw_ipv4_2999: Tunnel|Permit|TCP|Any|2999|10.11.183.0");
}

// ---- the firewall list ------------------------------------------------------------------

TEST_F(StatsTest, FirewallRulesByAddressFamilyOfTheDestination)
{
    StartDisconnected();
    StatsDesc stats;
    stats.firewall = {
        FirewallDesc{L"Deny", L"Public", L"UDP", L"Any", L"2001:db8::1", L"53"},
        std::nullopt,
        FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"1024-65535", L"192.0.2.0", L"443"},
        FirewallDesc{L"Permit", L"Tunnel", L"Any", L"Any", L"Any", L"Any"},
        FirewallDesc{L"Permit", L"Public", L"ICMP", L"Any", L"::ffff:192.0.2.1", L"Any"},
        FirewallDesc{L"Deny", L"Public", L"Any", L"Any", L"", L"Any"},
        FirewallDesc{L"Deny", L"Public", L"Any", L"Any", L"fe80::1%eth0", L"Any"},
    };
    const NoticeView report = Report(stats);
    EXPECT_EQ(report.Attr("firewall_outlinelistbox", "updaterows"), "false");
    EXPECT_EQ(report.Attr("firewall_outlinelistbox", "num_columns"), "6");
    // The rules keep the report's order within their group. The empty destination leaves the last
    // cell empty but present, hence the line that ends in a separator.
    const std::vector<std::string> expected = {
        "head: Interface|Permission|Protocol|Source Port|Destination Port|Destination Address",
        "[group_fw_v6] Firewall Rules (IPv6)",
        "id_fw_ipv6_0: Public|Deny|UDP|Any|53|2001:db8::1",
        "id_fw_ipv6_1: Public|Permit|ICMP|Any|Any|::ffff:192.0.2.1",
        "[group_fw_v4] Firewall Rules (IPv4)",
        "id_fw_ipv4_0: Tunnel|Permit|TCP|1024-65535|443|192.0.2.0",
        "id_fw_ipv4_1: Tunnel|Permit|Any|Any|Any|Any",
        "id_fw_ipv4_2: Public|Deny|Any|Any|Any|",
        "id_fw_ipv4_3: Public|Deny|Any|Any|Any|fe80::1%eth0",
    };
    EXPECT_EQ(ListLines(report, "firewall_outlinelistbox"), expected);
    // A destination that is no address is listed, not reported.
    EXPECT_EQ(CountLog("CIPAddr failed with code 0xFE370002"), 0);
}

TEST_F(StatsTest, FirewallListWithoutRulesHoldsItsHeadingRowOnly)
{
    StartDisconnected();
    // A description with nothing set still brings both lists, one with its heading row and the
    // other empty.
    const NoticeView report = Report(StatsDesc{});
    EXPECT_EQ(ListLines(report, "firewall_outlinelistbox"),
              std::vector<std::string>{"head: Interface|Permission|Protocol|Source Port|"
                                       "Destination Port|Destination Address"});
    EXPECT_EQ(ListLines(report, "routes_outlinelistbox"), std::vector<std::string>{});
}

// ---- computed rows of the detail table ----------------------------------------------------

struct ProxyCase
{
    // `values` is the entire content of the report, and `cell` is what the proxy row must show in
    // its second column.
    const char* name;
    Values values;
    const char* cell;
};

// A failing case is reported by its name.
void PrintTo(const ProxyCase& c, std::ostream* os)
{
    *os << c.name;
}

const ProxyCase kProxyCases[] = {
    {"host_and_port",
     {{VPNStats::ProxyHostName, L"proxy.example"}, {VPNStats::ProxyPort, L"8080"}},
     "proxy.example:8080"},
    {"host_without_port", {{VPNStats::ProxyHostName, L"proxy.example"}}, "proxy.example"},
    {"host_wins_over_address",
     {{VPNStats::ProxyHostName, L"proxy.example"}, {VPNStats::ProxyAddress, L"198.51.100.7"}},
     "proxy.example"},
    {"address_only_port_not_available",
     {{VPNStats::ProxyAddress, L"198.51.100.7"}, {VPNStats::ProxyPort, L"Not Available"}},
     "198.51.100.7"},
    {"address_with_port",
     {{VPNStats::ProxyHostName, L"Not Available"},
      {VPNStats::ProxyAddress, L"198.51.100.7"},
      {VPNStats::ProxyPort, L"3128"}},
     "198.51.100.7:3128"},
    {"neither_host_nor_address", {{VPNStats::ProxyPort, L"3128"}}, "No Proxy"},
    {"nothing", {}, "No Proxy"},
};

class StatsProxyTest : public StatsTest, public ::testing::WithParamInterface<ProxyCase>
{
};

TEST_P(StatsProxyTest, ProxyRow)
{
    StartDisconnected();
    StatsDesc stats;
    stats.values = GetParam().values;
    const NoticeView report = Report(stats);
    // RowCells() returns both cells of the row, so the label is part of the expected text.
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_proxy_addr"),
              std::string("Proxy Address:|") + GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsProxyTest, ::testing::ValuesIn(kProxyCases), CaseName);

struct TransportCase
{
    const char* name;
    // The order matters, since an earlier active entry hides a later one. An entry without a value
    // stands for a null protocol.
    std::vector<std::optional<ProtocolDesc>> protocols;
    const char* protocol;
    const char* cipher;
    const char* compression;
};

// A failing case is reported by its name.
void PrintTo(const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first active entry supplies all three cells, and null or inactive ones before it are passed
// over. An empty text in it becomes "Not Available" and is not filled from a later entry: IKEv2
// has no cipher here, and the AES of the DTLS entry behind it is not shown.
const TransportCase kTransportCases[] = {
    {"no_protocols", {}, "Not Available", "Not Available", "Not Available"},
    {"only_inactive",
     {ProtocolDesc{false, L"TLS", L"AES128", L"Deflate"}},
     "Not Available",
     "Not Available",
     "Not Available"},
    {"null_and_inactive_skipped_empty_value",
     {std::nullopt, ProtocolDesc{false, L"TLS", L"AES128", L"Deflate"},
      ProtocolDesc{true, L"DTLS", L"AES256-GCM", L""}},
     "DTLS",
     "AES256-GCM",
     "Not Available"},
    {"first_active_wins",
     {ProtocolDesc{true, L"IKEv2", L"", L"LZS"}, ProtocolDesc{true, L"DTLS", L"AES", L"None"}},
     "IKEv2",
     "Not Available",
     "LZS"},
};

class StatsTransportTest : public StatsTest, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(StatsTransportTest, TransportRows)
{
    const TransportCase& c = GetParam();
    StartDisconnected();
    // No values are set, just the protocols, so the three rows can come from nowhere else.
    StatsDesc stats;
    stats.protocols = c.protocols;
    const NoticeView report = Report(stats);
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_protocol"),
              std::string("Protocol:|") + c.protocol);
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_cipher"),
              std::string("Cipher:|") + c.cipher);
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_compression"),
              std::string("Compression:|") + c.compression);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsTransportTest, ::testing::ValuesIn(kTransportCases), CaseName);

// ---- the tile lines ---------------------------------------------------------------------

enum class TileSituation
{
    // The situations in which a report can arrive, as far as the tile lines depend on them. The
    // test turns each one into a series of injected states and prompts.
    Connected,
    ConnectedWithSubstatus,
    Disconnected,
    NoStateYet,
};

struct TileCase
{
    // The two labels are expected separately, because a report can have the left one without the
    // right one.
    const char* name;
    TileSituation situation;
    // "None" leaves the left line with the duration alone; another text is put behind it in
    // parentheses.
    std::wstring sessionDisconnect;
    // An empty text means that the report has no server address at all. The test then removes the
    // key instead of setting it to an empty value.
    std::wstring server;
    const char* left;  // null: the label is not in the report
    const char* right; // null: the label is not in the report
    bool logsAddressError;
};

// A failing case is reported by its name.
void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The lines are shown while connected and with no sub-status in the tile. The right one also needs
// a server address that can be read, because its family is what it shows: 2001:db8::10 gives
// "IPv6". A host name or a missing address leaves out the right line and logs an error, but the
// left line stays.
const TileCase kTileCases[] = {
    {"connected_ipv4", TileSituation::Connected, L"None", L"192.0.2.10", "01:02:03", "IPv4", false},
    {"connected_ipv6", TileSituation::Connected, L"None", L"2001:db8::10", "01:02:03", "IPv6",
     false},
    {"session_disconnect_shown", TileSituation::Connected, L"Session timeout in 2 hours",
     L"192.0.2.10", "01:02:03 (Session timeout in 2 hours)", "IPv4", false},
    {"server_is_no_address", TileSituation::Connected, L"None", L"vpn.example.com", "01:02:03",
     nullptr, true},
    {"server_not_available", TileSituation::Connected, L"None", L"", "01:02:03", nullptr, true},
    {"substatus_shown", TileSituation::ConnectedWithSubstatus, L"None", L"192.0.2.10", nullptr,
     nullptr, false},
    {"disconnected", TileSituation::Disconnected, L"None", L"192.0.2.10", nullptr, nullptr, false},
    {"before_the_first_state", TileSituation::NoStateYet, L"None", L"192.0.2.10", nullptr, nullptr,
     false},
};

class StatsTileTest : public StatsTest, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(StatsTileTest, TileLines)
{
    const TileCase& c = GetParam();
    switch (c.situation)
    {
    case TileSituation::Connected:
        StartConnected();
        break;
    case TileSituation::ConnectedWithSubstatus:
        StartConnected();
        ShowSubstatus();
        break;
    case TileSituation::Disconnected:
        StartDisconnected();
        break;
    case TileSituation::NoStateYet:
        // No connection state is injected here, unlike in the other situations, so the report is
        // the first thing the module hears of a connection.
        Start();
        TakeNotices();
        break;
    }
    // The report is the same connected one in all four situations, so a missing tile line is due
    // to the module's state or the sub-status and not to the values.
    StatsDesc stats = ConnectedStats();
    SetValue(stats, VPNStats::SessionDisconnect, c.sessionDisconnect);
    if (c.server.empty())
    {
        RemoveValue(stats, VPNStats::ServerAddress);
    }
    else
    {
        SetValue(stats, VPNStats::ServerAddress, c.server);
    }

    const NoticeView report = Report(stats);
    // Presence is checked in both directions, so a label that should be missing fails the test
    // too. The values are compared further down, where one is expected.
    EXPECT_EQ(report.Has("simple_substatus_left"), c.left != nullptr);
    EXPECT_EQ(report.Has("simple_substatus_right"), c.right != nullptr);
    if (c.left)
    {
        EXPECT_EQ(report.Attr("simple_substatus_left", "value"), c.left);
    }
    if (c.right)
    {
        EXPECT_EQ(report.Attr("simple_substatus_right", "value"), c.right);
    }
    EXPECT_FALSE(report.Has("simple_substatus_full"));
    // The table also says when there must be no such record, so an error logged for a readable
    // address fails the test.
    EXPECT_EQ(HasLog('E', "CIPAddr failed with code 0xFE370002"), c.logsAddressError);
    // The rest of the report is sent whatever the tile shows.
    EXPECT_EQ(RowCells(report, "stat_outlinelistbox", "id_server_addr"),
              "Server:|" + (c.server.empty() ? std::string("Not Available")
                                             : std::string(c.server.begin(), c.server.end())));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsTileTest, ::testing::ValuesIn(kTileCases), CaseName);

TEST_F(StatsTest, TileLinesComeBackWhenTheSubstatusIsCleared)
{
    // The duration is missing from the first report because the sub-status occupies the tile, not
    // because of the report: the very same description brings it back below.
    StartConnected();
    ShowSubstatus();
    EXPECT_FALSE(Report(ConnectedStats()).Has("simple_substatus_left"));

    // The module was connected already and the text is unchanged, yet the repeated state is enough
    // to clear the sub-status.
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNotices();
    const NoticeView report = Report(ConnectedStats());
    EXPECT_EQ(report.Attr("simple_substatus_left", "value"), "01:02:03");
    EXPECT_EQ(report.Attr("simple_substatus_right", "value"), "IPv4");
}

// ---- the route note ---------------------------------------------------------------------

TEST(StatsRouteNote, FormatsShownThenApplied)
{
    // The function is called without a module, so this test needs no fixture. The first number is
    // the routes shown, the second those applied, and 65535 is the most that a 16-bit count of
    // applied routes can hold.
    EXPECT_EQ(CVpnQuorlin::FormatRouteNote(2, 5), L"Note: 2 of 5 routes shown");
    EXPECT_EQ(CVpnQuorlin::FormatRouteNote(0, 65535), L"Note: 0 of 65535 routes shown");
}

// ---- reset and export -------------------------------------------------------------------

TEST_F(StatsTest, ResetPressResetsTheCounters)
{
    // StartConnected() has emptied the list of API calls, so the one call found below must come
    // from the press.
    StartConnected();
    SendEvent("<wdguiEvent id=\"stat_reset_btn_OnPress\"/>");
    const std::vector<ApiCall> calls = TakeCalls();
    // Fatal, because the next line reads the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "resetStats");
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(StatsTest, ExportPressOpensTheFileDialogAndDisablesTheButton)
{
    StartDisconnected();
    SendEvent("<wdguiEvent id=\"stat_export_btn_OnPress\"/>");
    const std::vector<NoticeView> notices = TakeNoticeViews();
    // Two notices in a fixed order, first the dialog and then the update that disables the button.
    // The checks below rely on these positions.
    ASSERT_EQ(notices.size(), 2u);

    // The dialog names two events, one for each way it can end. The host answers with one of them,
    // and the module must know both by then.
    Expect dialog;
    dialog.Open("wdguiNotice module=\"com.tovrin.wendral.presentation.vpn\" type=\"popup\"")
        .Open("popup timestamp=\"*\" id=\"export_stats_dialog\" type=\"file\" "
              "OnOK=\"export_stats_dialog_OnOK\" OnCancel=\"export_stats_dialog_OnCancel\"")
        .Leaf("defaultFileName value=\"Wendral_VPN_Statistics.txt\"")
        .Close("popup")
        .Close("wdguiNotice");
    std::vector<std::string> lines = Lines(MaskTimestamp(notices[0].Text()));
    while (!lines.empty() && lines.back().empty())
    {
        lines.pop_back();
    }
    EXPECT_EQ(lines, dialog.Get());

    EXPECT_EQ(notices[1].Type(), "update");
    EXPECT_EQ(notices[1].Attr("stat_export_btn", "disabled"), "true");
    // Without the "stat_update" tag this update is not taken for a statistics report; Report()
    // tells them apart by it.
    EXPECT_EQ(notices[1].RootAttr("tag"), "");

    EXPECT_EQ(Module().LookupControl("export_stats_dialog_OnOK"), ControlKind::ExportFileOk);
    EXPECT_EQ(Module().LookupControl("export_stats_dialog_OnCancel"),
              ControlKind::ExportFileCancel);
    // The host's file dialog ends with its answer; it is not one of the open popups.
    EXPECT_FALSE(Module().IsPopupOpen("export_stats_dialog"));
    // Opening the dialog exports nothing: the path is not known before the host answers.
    EXPECT_TRUE(CallsNamed(TakeCalls(), "exportStats").empty());
}

struct ExportAnswerCase
{
    const char* name;
    // The complete event as the host sends it. The test sends it a second time to see that a late
    // answer does nothing.
    const char* event;
    std::optional<std::string> exported; // the path given to the API, if any
};

// A failing case is reported by its name.
void PrintTo(const ExportAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// The path reaches the API with its references resolved (&amp; becomes &) and its UTF-8 bytes
// unchanged. An empty path, a missing one and one that is not valid UTF-8 lead to no export; in
// "a\xC3" the last byte begins a character that does not follow. Cancel carries a path as well,
// which must be ignored.
const ExportAnswerCase kExportAnswers[] = {
    {"ok_with_path", "<wdguiEvent id=\"export_stats_dialog_OnOK\" value=\"/home/u/stats.txt\"/>",
     std::string("/home/u/stats.txt")},
    {"ok_with_non_ascii_path",
     "<wdguiEvent id=\"export_stats_dialog_OnOK\" value=\"C:\\Users\\Zo\xC3\xAB\\s &amp; t.txt\"/>",
     std::string("C:\\Users\\Zo\xC3\xAB\\s & t.txt")},
    {"ok_with_empty_path", "<wdguiEvent id=\"export_stats_dialog_OnOK\" value=\"\"/>",
     std::nullopt},
    {"ok_without_path", "<wdguiEvent id=\"export_stats_dialog_OnOK\"/>", std::nullopt},
    {"ok_with_invalid_utf8_path", "<wdguiEvent id=\"export_stats_dialog_OnOK\" value=\"a\xC3\"/>",
     std::nullopt},
    {"cancel", "<wdguiEvent id=\"export_stats_dialog_OnCancel\" value=\"x.txt\"/>", std::nullopt},
};

class StatsExportTest : public StatsTest, public ::testing::WithParamInterface<ExportAnswerCase>
{
};

TEST_P(StatsExportTest, AnswerOfTheFileDialog)
{
    const ExportAnswerCase& c = GetParam();
    StartDisconnected();
    SendEvent("<wdguiEvent id=\"stat_export_btn_OnPress\"/>");
    // Drops the dialog and the update that the press caused, so that the notice counted further
    // down belongs to the answer.
    TakeNotices();
    TakeCalls();

    SendEvent(c.event);
    const std::vector<ApiCall> exports = CallsNamed(TakeCalls(), "exportStats");
    if (c.exported)
    {
        ASSERT_EQ(exports.size(), 1u);
        // Exactly one argument, the path. std::get throws when the argument is not a string, which
        // fails the test too.
        ASSERT_EQ(exports[0].args.size(), 1u);
        EXPECT_EQ(std::get<std::string>(exports[0].args[0]), *c.exported);
    }
    else
    {
        EXPECT_TRUE(exports.empty());
    }
    // The button comes back with every answer.
    const std::vector<NoticeView> notices = TakeNoticeViews();
    // Every row expects this one update, including those that export nothing; otherwise the button
    // would stay disabled after a cancelled or refused answer.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Type(), "update");
    EXPECT_EQ(notices[0].Attr("stat_export_btn", "disabled"), "false");

    // The dialog's handlers are gone: a late second answer is an unknown event.
    EXPECT_EQ(Module().LookupControl("export_stats_dialog_OnOK"), ControlKind::UnknownControl);
    EXPECT_EQ(Module().LookupControl("export_stats_dialog_OnCancel"), ControlKind::UnknownControl);
    // The first answer took both of the dialog's handlers away, whichever of the two it used. The
    // same event must now cause no notice and no call.
    SendEvent(c.event);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(CallsNamed(TakeCalls(), "exportStats").empty());
    // The count is 1 and not 2, so the first answer was not logged as unknown, not even with an
    // unusable path.
    EXPECT_EQ(CountLog("Quorlin received an unknown event."), 1);
    // The export button itself stays registered.
    EXPECT_EQ(Module().LookupControl("stat_export_btn_OnPress"), ControlKind::StatsExport);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsExportTest, ::testing::ValuesIn(kExportAnswers), CaseName);

TEST_F(StatsTest, SecondExportPressReplacesTheDialog)
{
    // The module has told the host to disable the button after the first press, but a second press
    // may be on its way already and is handled like the first.
    StartDisconnected();
    SendEvent("<wdguiEvent id=\"stat_export_btn_OnPress\"/>");
    SendEvent("<wdguiEvent id=\"stat_export_btn_OnPress\"/>");
    const std::vector<NoticeView> notices = TakeNoticeViews();
    // Each press gives a dialog and an update, so index 2 is the second dialog and index 3 its
    // update.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[2].PopupAttr("id"), "export_stats_dialog");
    EXPECT_EQ(notices[3].Attr("stat_export_btn", "disabled"), "true");

    // One answer ends it: the two presses lead to a single export, and afterwards the handler is
    // gone, so the second dialog replaced the first one's registration and did not add another.
    SendEvent("<wdguiEvent id=\"export_stats_dialog_OnOK\" value=\"s.txt\"/>");
    EXPECT_EQ(CallsNamed(TakeCalls(), "exportStats").size(), 1u);
    EXPECT_EQ(Module().LookupControl("export_stats_dialog_OnOK"), ControlKind::UnknownControl);
}
} // namespace

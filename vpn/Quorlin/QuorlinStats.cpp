// Statistics page: the statistics lists, routes and firewall rules (export and reset are in
// QuorlinStatsExport.cpp).
//
// The page is built once in the setup notice (AddStatisticsSetup) and refreshed from every
// statistics snapshot (HandleStatsCB). Reports arrive every second or so and a tunnel may
// carry hundreds of thousands of split routes, so a report is built in one pass: the rows
// of the route and firewall lists are written straight in their printed form into the
// notice's pool (XmlPrintedChildren; rows are not controls, so the notice's control index
// is used only for the list controls themselves), one row-id buffer is reused, and every
// translated text is converted to UTF-8 at most once per notice. The
// route and firewall lists are rebuilt only when the state text, an applied count, the
// routes or the firewall rules (compared exactly with copies of those last sent) changed,
// or while disconnected.
//
// Every operation here runs with m_lock held: HandleStatsCB takes it itself (worker
// thread), the others run under their caller's lock (Start on the host thread, the event
// dispatcher on the worker thread).
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/TileIds.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/CIPAddr.h"
#include "platform/runtime/CStringUtils.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ApiListCopy.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/QuorlinStatsLists.h"
#include "xmlui/DisplayTextCache.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using namespace quorlin_stats;

namespace
{

constexpr const char* StatsUpdateTag = "stat_update";

// Where a detail row's value comes from in a report.
enum class ValueSource
{
    Stat,        // getStatValue(statKey)
    Protocol,    // the active protocol entry
    Cipher,      //
    Compression, //
    Proxy        // host name or address, and port
};

// What a row shows in the setup notice.
enum class StartKind
{
    Key,     // the translated key
    Literal, // the text itself
    None     // the row is added by the first report
};

struct DetailRow
{
    const char* groupId;    // set on the first row of a group only
    const char* headingKey; // the group's heading, with groupId
    const char* id;
    const char* labelKey;
    ValueSource source;
    const wchar_t* statKey; // ValueSource::Stat
    StartKind startKind;
    const char* start;
};

// The detail table, in the order the host shows it.
const DetailRow DetailRows[] = {
    {"group_connection_info", UITranslator::ConnectionInformation, "id_stat_state",
     UITranslator::State, ValueSource::Stat, VPNStats::State, StartKind::Key,
     UITranslator::Disconnected},
    {nullptr, nullptr, "id_tunnel_mode_v4", UITranslator::TunnelMode, ValueSource::Stat,
     VPNStats::TunnelingMode, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_tunnel_mode_v6", UITranslator::TunnelModeV6, ValueSource::Stat,
     VPNStats::TunnelingModeV6, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_tunnel_dyn_exc", UITranslator::DynamicTunnelExclusion, ValueSource::Stat,
     VPNStats::DynamicTunnelExclusion, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_tunnel_dyn_inc", UITranslator::DynamicTunnelInclusion, ValueSource::Stat,
     VPNStats::DynamicTunnelInclusion, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_time_connected", UITranslator::Duration, ValueSource::Stat,
     VPNStats::TimeConnected, StartKind::Key, UITranslator::DurationDefault},
    {nullptr, nullptr, "id_session_disconnect", UITranslator::SessionDisconnect, ValueSource::Stat,
     VPNStats::SessionDisconnect, StartKind::Key, UITranslator::SessionDisconnectNone},
    {nullptr, nullptr, "id_stat_mgmt_tun_state", UITranslator::MgmtTunState, ValueSource::Stat,
     VPNStats::MgmtTunState, StartKind::None, nullptr},

    {"group_addr_info", UITranslator::AddressInformation, "id_client_addr_ipv4",
     UITranslator::Client, ValueSource::Stat, VPNStats::ClientAddress, StartKind::Key,
     UITranslator::NotAvailable},
    {nullptr, nullptr, "id_client_addr_ipv6", UITranslator::ClientV6, ValueSource::Stat,
     VPNStats::ClientAddressV6, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_server_addr", UITranslator::Server, ValueSource::Stat,
     VPNStats::ServerAddress, StartKind::Key, UITranslator::NotAvailable},

    {"group_bytes", UITranslator::Bytes, "id_bytes_sent", UITranslator::Sent, ValueSource::Stat,
     VPNStats::BytesSent, StartKind::Literal, "0"},
    {nullptr, nullptr, "id_bytes_recv", UITranslator::Received, ValueSource::Stat,
     VPNStats::BytesReceived, StartKind::Literal, "0"},

    {"group_frames", UITranslator::Frames, "id_frames_sent", UITranslator::Sent, ValueSource::Stat,
     VPNStats::PacketsSent, StartKind::Literal, "0"},
    {nullptr, nullptr, "id_frames_recv", UITranslator::Received, ValueSource::Stat,
     VPNStats::PacketsReceived, StartKind::Literal, "0"},

    {"group_ctrl_frames", UITranslator::ControlFrames, "id_ctrl_frames_sent", UITranslator::Sent,
     ValueSource::Stat, VPNStats::ControlPacketsSent, StartKind::Literal, "0"},
    {nullptr, nullptr, "id_ctrl_frames_recv", UITranslator::Received, ValueSource::Stat,
     VPNStats::ControlPacketsReceived, StartKind::Literal, "0"},

    {"group_client_mgmt", UITranslator::ClientManagement, "id_admin_domain",
     UITranslator::AuthorizedDomain, ValueSource::Stat, VPNStats::AdministrativeDomain,
     StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_profile_name", UITranslator::ProfileName, ValueSource::Stat,
     VPNStats::ProfileName, StartKind::Key, UITranslator::NotAvailable},

    {"group_transport_info", UITranslator::TransportInformation, "id_protocol",
     UITranslator::Protocol, ValueSource::Protocol, nullptr, StartKind::Key,
     UITranslator::NotAvailable},
    {nullptr, nullptr, "id_cipher", UITranslator::Cipher, ValueSource::Cipher, nullptr,
     StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_compression", UITranslator::Compression, ValueSource::Compression,
     nullptr, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_proxy_addr", UITranslator::ProxyAddress, ValueSource::Proxy, nullptr,
     StartKind::Key, UITranslator::NoProxy},

    {"group_feature_config", UITranslator::FeatureConfiguration, "id_fips_mode",
     UITranslator::FipsMode, ValueSource::Stat, VPNStats::FipsMode, StartKind::Key,
     UITranslator::NotAvailable},
    {nullptr, nullptr, "id_tnd_mode", UITranslator::TrustedNetworkDetection, ValueSource::Stat,
     VPNStats::TrustedNetworkDetectionMode, StartKind::Key, UITranslator::NotAvailable},
    {nullptr, nullptr, "id_always_on_mode", UITranslator::AlwaysOn, ValueSource::Stat,
     VPNStats::AlwaysOnMode, StartKind::Key, UITranslator::NotAvailable},

    {"group_sms", UITranslator::SecureMobilitySolution, "id_secure_mobility_soln_status",
     UITranslator::Status, ValueSource::Stat, VPNStats::MUSStatus, StartKind::Key,
     UITranslator::NotAvailable},
    {nullptr, nullptr, "id_secure_mobility_soln_appl", UITranslator::Appliance, ValueSource::Stat,
     VPNStats::MUSHost, StartKind::Key, UITranslator::NotAvailable},
};

struct OverviewRow
{
    const char* id;
    const wchar_t* statKey; // also the key of the row's label
    StartKind startKind;
    const char* start;
};

// The overview. Its "id_tunnel_mode_*" rows carry the client addresses: the host knows the
// rows by these ids (they live in another control than the detail table's rows).
const OverviewRow OverviewRows[] = {
    {"id_bytes_sent", VPNStats::BytesSent, StartKind::Literal, "0"},
    {"id_bytes_recv", VPNStats::BytesReceived, StartKind::Literal, "0"},
    {"id_time_connected", VPNStats::TimeConnected, StartKind::Key, UITranslator::DurationDefault},
    {"id_session_disconnect", VPNStats::SessionDisconnect, StartKind::None, nullptr},
    {"id_tunnel_mode_v4", VPNStats::ClientAddress, StartKind::Key, UITranslator::NotAvailable},
    {"id_tunnel_mode_v6", VPNStats::ClientAddressV6, StartKind::Key, UITranslator::NotAvailable},
    {"id_server_addr", VPNStats::ServerAddress, StartKind::Key, UITranslator::NotAvailable},
};

// Names the overview's heading of the setup notice among the cached display texts.
constexpr char DisconnectedHeading = 0;

// The API takes its statistics keys as std::wstring: each is made once for the process
// instead of once per call.
struct StatKeys
{
    std::wstring detail[std::size(DetailRows)];
    std::wstring overview[std::size(OverviewRows)];
    std::wstring state{VPNStats::State};
    std::wstring timeConnected{VPNStats::TimeConnected};
    std::wstring sessionDisconnect{VPNStats::SessionDisconnect};
    std::wstring serverAddress{VPNStats::ServerAddress};
    std::wstring proxyHostName{VPNStats::ProxyHostName};
    std::wstring proxyAddress{VPNStats::ProxyAddress};
    std::wstring proxyPort{VPNStats::ProxyPort};
    std::wstring protocol[3] = {ProtocolInfo::Protocol, ProtocolInfo::Cipher,
                                ProtocolInfo::Compression};

    StatKeys()
    {
        for (std::size_t i = 0; i < std::size(DetailRows); ++i)
        {
            if (DetailRows[i].statKey != nullptr)
            {
                detail[i] = DetailRows[i].statKey;
            }
        }
        for (std::size_t i = 0; i < std::size(OverviewRows); ++i)
        {
            overview[i] = OverviewRows[i].statKey;
        }
    }
};

const StatKeys& Keys()
{
    static const StatKeys keys;
    return keys;
}

const char* OrNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

// A cell; a null text (failed conversion) leaves its "label" unset.
void AddCell(const XmlNode& row, const char* utf8)
{
    row.AppendChild("listrowcolumn").SetAttribute("label", utf8);
}

void AddWideCell(const XmlNode& row, std::wstring_view text)
{
    row.AppendChild("listrowcolumn").SetAttribute("label", text);
}

// The value a row shows in the setup notice: a translated key or the text itself.
void AddStartCell(const XmlNode& row, StartKind kind, const char* start)
{
    if (kind == StartKind::Key)
    {
        AddTranslatedCell(row, start);
    }
    else
    {
        AddCell(row, start);
    }
}

XmlNode AddRow(const XmlNode& group, const char* id)
{
    XmlNode row = group.AppendChild("listrow");
    row.SetAttribute("id", id);
    return row;
}

// The API's label of a statistics key, a display text as fixed as a translator key's.
void AddLabelCell(const XmlNode& row, const std::wstring& statKey)
{
    row.AppendChild("listrowcolumn")
        .SetTranslated(
            "label", &statKey,
            [](const void* key)
            { return VPNStats::getTranslatedLabel(*static_cast<const std::wstring*>(key)); });
}

// The overview's heading, written into `heading` (a kept buffer keeps its memory).
void WriteOverviewHeading(std::wstring& heading, std::wstring_view stateText)
{
    const std::wstring vpn = UITranslator::Translate(UITranslator::VPN);
    heading.assign(vpn);
    heading += L" (";
    heading += stateText;
    heading += L')';
}

std::wstring OverviewHeading(const std::wstring& stateText)
{
    std::wstring heading;
    WriteOverviewHeading(heading, stateText);
    return heading;
}

// Whether `value` is the display text of `key`, without a wide copy of the translation: a
// 7-bit value is compared with the cached UTF-8 text, any other with a fresh translation.
bool IsDisplayText(std::wstring_view value, const char* key, std::string& narrow)
{
    if (wendral::NarrowSevenBit(value, narrow))
    {
        const DisplayTextCache::Text text(key);
        return text.Converted() && text.Utf8() == narrow;
    }
    return value == UITranslator::Translate(key);
}

// The translated note is used as a format. A translation that does not hold exactly two
// "%u" (and otherwise only "%%") would read arguments that are not there, so such a text
// is not used.
bool IsRouteNoteFormat(const std::wstring& format)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != L'%')
        {
            continue;
        }
        if (i + 1 == format.size())
        {
            return false;
        }
        const wchar_t next = format[++i];
        if (next == L'u')
        {
            ++conversions;
        }
        else if (next != L'%')
        {
            return false;
        }
    }
    return conversions == 2;
}

// A transport value of the active protocol; without one the cell says it is not available.
void AddTransportCell(const XmlNode& row, std::wstring_view value)
{
    if (value.empty())
    {
        AddTranslatedCell(row, UITranslator::NotAvailable);
    }
    else
    {
        AddWideCell(row, value);
    }
}

// The detail table's computed cells: the active protocol's three values (empty: not
// available) and the proxy. The texts are views of the report's own values (valid during
// the callback) or of the proxy put together with its port in the caller's buffer.
struct ComputedCells
{
    std::wstring_view transport[3];
    std::wstring_view proxy;
    bool noProxy = false;
};

ComputedCells ComputeCells(const VPNStats& stats, std::wstring& proxyText, std::string& narrow)
{
    ComputedCells cells{};
    // Transport: the first active protocol entry; an empty value shows NotAvailable.
    for (const ProtocolInfo* protocol : stats.getProtocolInfo())
    {
        if (protocol && protocol->isActive())
        {
            for (int i = 0; i < 3; ++i)
            {
                const std::wstring& value = protocol->getProtocolValue(Keys().protocol[i]);
                if (!value.empty())
                {
                    cells.transport[i] = value;
                }
            }
            break;
        }
    }

    // Proxy: its host name, else its address, with the port when known.
    const auto notAvailable = [&narrow](std::wstring_view value)
    { return IsDisplayText(value, UITranslator::NotAvailable, narrow); };
    std::wstring_view& proxy = cells.proxy;
    proxy = stats.getStatValue(Keys().proxyHostName);
    if (notAvailable(proxy))
    {
        proxy = stats.getStatValue(Keys().proxyAddress);
    }
    cells.noProxy = notAvailable(proxy);
    if (!cells.noProxy)
    {
        const std::wstring& port = stats.getStatValue(Keys().proxyPort);
        if (!notAvailable(port))
        {
            proxyText.assign(proxy);
            proxyText += L':';
            proxyText += port;
            proxy = proxyText;
        }
    }
    return cells;
}

// The detail table: every row of DetailRows, its value from the report or a computed cell.
void AddDetailTable(XmlUINotice& notice, const VPNStats& stats, const ComputedCells& cells)
{
    XmlNode detail = AddOutlineList(notice, "stat_outlinelistbox", true, "2");
    XmlNode group;
    for (std::size_t i = 0; i < std::size(DetailRows); ++i)
    {
        const DetailRow& entry = DetailRows[i];
        if (entry.groupId)
        {
            group = AddGroup(detail, entry.groupId, entry.headingKey);
        }
        XmlNode row = AddRow(group, entry.id);
        AddTranslatedCell(row, entry.labelKey);
        switch (entry.source)
        {
        case ValueSource::Stat:
            AddWideCell(row, stats.getStatValue(Keys().detail[i]));
            break;
        case ValueSource::Protocol:
            AddTransportCell(row, cells.transport[0]);
            break;
        case ValueSource::Cipher:
            AddTransportCell(row, cells.transport[1]);
            break;
        case ValueSource::Compression:
            AddTransportCell(row, cells.transport[2]);
            break;
        case ValueSource::Proxy:
            if (cells.noProxy)
            {
                AddTranslatedCell(row, UITranslator::NoProxy);
            }
            else
            {
                AddWideCell(row, cells.proxy);
            }
            break;
        }
    }
}

// The overview: the state's heading and the rows of OverviewRows.
void AddOverview(XmlUINotice& notice, const VPNStats& stats, const std::wstring& stateText,
                 std::wstring& heading)
{
    XmlNode overview = AddOutlineList(notice, "overview_stat_outlinelistbox", true, "2");
    XmlNode vpn = AddGroup(overview, "group_vpn");
    WriteOverviewHeading(heading, stateText);
    AddWideCell(vpn, heading);
    for (std::size_t i = 0; i < std::size(OverviewRows); ++i)
    {
        XmlNode row = AddRow(vpn, OverviewRows[i].id);
        AddLabelCell(row, Keys().overview[i]);
        AddWideCell(row, stats.getStatValue(Keys().overview[i]));
    }
}
} // namespace

void CVpnQuorlin::AddStatisticsSetup(XmlUINotice& notice)
{

    XmlNode detail = AddOutlineList(notice, "stat_outlinelistbox", false, "2");
    XmlNode group;
    for (const DetailRow& entry : DetailRows)
    {
        if (entry.groupId)
        {
            group = AddGroup(detail, entry.groupId, entry.headingKey);
        }
        if (entry.startKind == StartKind::None)
        {
            continue;
        }
        XmlNode row = AddRow(group, entry.id);
        AddTranslatedCell(row, entry.labelKey);
        AddStartCell(row, entry.startKind, entry.start);
    }

    // The reset button follows the connection state: disabled until connected.
    XmlUICtrl reset = notice.GetControl(ControlType::Button, "stat_reset_btn");
    reset.SetTranslated("label", UITranslator::Reset);
    reset.SetAttribute("disabled", true);
    AddButton(notice, "stat_reset_btn", nullptr, ControlKind::StatsReset, nullptr, nullptr);
    AddButton(notice, "stat_export_btn", UITranslator::ExportStats, ControlKind::StatsExport,
              nullptr, nullptr);

    AddOutlineList(notice, "routes_outlinelistbox", false, "1");
    AddFirewallHead(AddOutlineList(notice, "firewall_outlinelistbox", false, "6"));

    XmlNode overview = AddOutlineList(notice, "overview_stat_outlinelistbox", true, "2");
    XmlNode vpn = AddGroup(overview, "group_vpn");
    vpn.AppendChild("listrowcolumn")
        .SetTranslated(
            "label", &DisconnectedHeading,
            [](const void*)
            { return OverviewHeading(UITranslator::Translate(UITranslator::Disconnected)); });
    for (std::size_t i = 0; i < std::size(OverviewRows); ++i)
    {
        const OverviewRow& entry = OverviewRows[i];
        if (entry.startKind == StartKind::None)
        {
            continue;
        }
        XmlNode row = AddRow(vpn, entry.id);
        AddLabelCell(row, Keys().overview[i]);
        AddStartCell(row, entry.startKind, entry.start);
    }
}

void CVpnQuorlin::AddStatsTileLines(XmlUINotice& notice, const VPNStats& stats)
{
    // The tile's two lines belong to the connected tile; a sub-status line shown by the
    // prompts replaces them until the next state report.
    if (m_vpnState == ConnectionState::Connected && m_pendingSubstatus.empty())
    {
        std::wstring& left = m_statsText;
        left.assign(stats.getStatValue(Keys().timeConnected));
        const std::wstring& sessionDisconnect = stats.getStatValue(Keys().sessionDisconnect);
        if (!IsDisplayText(sessionDisconnect, UITranslator::SessionDisconnectNone, m_statsNarrow))
        {
            left += L" (";
            left += sessionDisconnect;
            left += L')';
        }
        SetLabelValue(notice, SubstatusLeftId, left.c_str());

        // The address is read in its narrow form; a 7-bit text needs no conversion.
        const std::wstring& serverAddress = stats.getStatValue(Keys().serverAddress);
        std::optional<std::string> server;
        if (!wendral::NarrowSevenBit(serverAddress, m_statsNarrow))
        {
            server = wendral::WideToUtf8(serverAddress);
        }
        std::uint32_t rc = 0;
        const CIPAddr address(rc, server ? OrNull(server) : m_statsNarrow.c_str());
        if (rc != 0)
        {
            WENDRAL_LOG_RC(LOG_ERROR, "CVpnQuorlin::HandleStatsCB", QUORLIN_SOURCE, "CIPAddr", rc);
        }
        else
        {
            SetLabelValue(notice, SubstatusRightId, address.isIPv6Addr() ? L"IPv6" : L"IPv4");
        }
    }
}

void CVpnQuorlin::HandleStatsCB(VPNStats& stats)
{
    CLockHolder hold(m_lock);
    XmlUINotice notice(NoticeType::Update, StatsUpdateTag);
    const std::wstring& stateText = stats.getStatValue(Keys().state);

    AddStatsTileLines(notice, stats);

    AddDetailTable(notice, stats, ComputeCells(stats, m_statsProxy, m_statsNarrow));

    // The route and firewall lists are large and change rarely: they are sent again only
    // when the state text, a route, an applied count or a firewall rule changed, and on
    // every report while disconnected (the host may have dropped them with the tunnel). The
    // lists are compared exactly with the copies of those last sent, which then take the
    // new ones whatever else decides, and the lists are built from the copies.
    const bool nonsecureChanged = m_lastNonsecureRoutes.Update(stats.getNonsecureRoutes());
    const bool secureChanged = m_lastSecureRoutes.Update(stats.getSecureRoutes());
    const bool rulesChanged = m_lastFirewallRules.Update(stats.getFirewallInfo());
    StatsFingerprint fingerprint;
    fingerprint.appliedNonsecureV4 = stats.getAppliedNonsecureRouteCount(false);
    fingerprint.appliedNonsecureV6 = stats.getAppliedNonsecureRouteCount(true);
    fingerprint.appliedSecureV4 = stats.getAppliedSecureRouteCount(false);
    fingerprint.appliedSecureV6 = stats.getAppliedSecureRouteCount(true);
    if (nonsecureChanged || secureChanged || rulesChanged || stateText != m_lastStatsText ||
        fingerprint != m_lastStatsValues || m_vpnState == ConnectionState::Disconnected)
    {
        m_lastStatsText = stateText;
        m_lastStatsValues = fingerprint;
        AddRouteAndFirewallLists(notice, stats, m_lastNonsecureRoutes, m_lastSecureRoutes,
                                 m_lastFirewallRules, m_statsNarrow);
    }

    AddOverview(notice, stats, stateText, m_statsText);
    SendXmlNotice(notice);
}

std::wstring CVpnQuorlin::FormatRouteNote(std::uint16_t shown, std::uint16_t applied)
{
    std::wstring format = UITranslator::Translate(UITranslator::RouteNote);
    if (!IsRouteNoteFormat(format))
    {
        format = wendral::AsciiToWide(UITranslator::RouteNote);
    }
    return CStringUtils::formatString(format.c_str(), static_cast<unsigned>(shown),
                                      static_cast<unsigned>(applied));
}

// The simulator's scenario steps; see SimulatorSteps.h.
#include "platform/vpnapi/SimulatorSteps.h"

#include "platform/vpnapi/StepFields.h"

#include "platform/runtime/TextConv.h"
#include "platform/vpnapi/VpnApiSim.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
const wchar_t* const kStatsKeys[] = {
    VPNStats::State,
    VPNStats::TunnelingMode,
    VPNStats::TunnelingModeV6,
    VPNStats::DynamicTunnelExclusion,
    VPNStats::DynamicTunnelInclusion,
    VPNStats::TimeConnected,
    VPNStats::SessionDisconnect,
    VPNStats::MgmtTunState,
    VPNStats::ClientAddress,
    VPNStats::ClientAddressV6,
    VPNStats::ServerAddress,
    VPNStats::BytesSent,
    VPNStats::BytesReceived,
    VPNStats::PacketsSent,
    VPNStats::PacketsReceived,
    VPNStats::ControlPacketsSent,
    VPNStats::ControlPacketsReceived,
    VPNStats::AdministrativeDomain,
    VPNStats::ProfileName,
    VPNStats::ProxyHostName,
    VPNStats::ProxyAddress,
    VPNStats::ProxyPort,
    VPNStats::FipsMode,
    VPNStats::TrustedNetworkDetectionMode,
    VPNStats::AlwaysOnMode,
    VPNStats::MUSStatus,
    VPNStats::MUSHost,
};

bool IsStatsKey(const std::wstring& key)
{
    for (const wchar_t* k : kStatsKeys)
        if (key == k)
            return true;
    return false;
}

PreferenceDesc ReadPreference(CStepFields& f)
{
    PreferenceDesc d;
    d.id = f.Uint32("id", 0);
    d.name = f.Wide("name");
    d.label = f.Wide("label");
    d.type = f.Int32("type", 0);
    d.value = f.Wide("value");
    d.entryValue = f.Wide("entry_value");
    d.options = f.WideList("options");
    d.enabled = f.Bool("enabled", true);
    d.noEntry = f.Bool("no_entry", false);
    d.refuseSet = f.Bool("refuse_set", false);
    d.depth = f.Uint32("depth", 0);
    return d;
}

// The answers of the "set" step that are one boolean each, with the simulator's setter.
struct AnswerFlag
{
    const char* key;
    void (VpnApiSim::*set)(bool);
};
const AnswerFlag AnswerFlags[] = {
    {"connected", &VpnApiSim::SetConnected},
    {"connect_request_active", &VpnApiSim::SetConnectRequestActive},
    {"service_available", &VpnApiSim::SetServiceAvailable},
    {"available", &VpnApiSim::SetAvailable},
    {"attach", &VpnApiSim::SetAttachResult},
    {"connect_result", &VpnApiSim::SetConnectResult},
};

// The operating modes of "modes" (one number or a list of them) as one set of bits.
std::uint32_t ReadModeBits(const CStepFields& f, const Json& modes)
{
    std::uint32_t bits = 0;
    const Json list = modes.is_array() ? modes : Json::array({modes});
    for (const Json& m : list)
    {
        if (!m.is_number_unsigned() ||
            m.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            throw StepError(f.What() + " field \"modes\" must be a list of numbers");
        bits |= static_cast<std::uint32_t>(m.get<std::uint64_t>());
    }
    return bits;
}

SimAction SetAnswers(CStepFields& f)
{
    // Everything is read and checked first; only then is the simulator changed.
    std::vector<std::function<void(VpnApiSim&)>> changes;
    if (f.Has("hosts"))
    {
        std::vector<std::wstring> hosts = f.WideList("hosts");
        changes.emplace_back([hosts](VpnApiSim& s) { s.SetHostNames(hosts); });
    }
    if (f.Has("default_host"))
    {
        std::wstring host = f.Wide("default_host");
        changes.emplace_back([host](VpnApiSim& s) { s.SetDefaultHost(host); });
    }
    if (f.Has("connect_host"))
    {
        std::wstring host = f.Wide("connect_host");
        changes.emplace_back([host](VpnApiSim& s) { s.SetConnectHost(host); });
    }
    if (const Json* modes = f.Get("modes"))
    {
        const std::uint32_t bits = ReadModeBits(f, *modes);
        changes.emplace_back([bits](VpnApiSim& s) { s.SetOperatingModes(bits); });
    }
    for (const AnswerFlag& flag : AnswerFlags)
        if (f.Has(flag.key))
        {
            const bool value = f.Bool(flag.key, false);
            auto set = flag.set;
            changes.emplace_back([set, value](VpnApiSim& s) { (s.*set)(value); });
        }
    if (const Json* prefs = f.Get("preferences"))
    {
        if (prefs->is_null())
            changes.emplace_back([](VpnApiSim& s) { s.SetPreferences(std::nullopt); });
        else
        {
            auto list = f.ObjectList<PreferenceDesc>("preferences", ReadPreference);
            changes.emplace_back([list](VpnApiSim& s) { s.SetPreferences(list); });
        }
    }
    f.Done();
    return [changes](VpnApiSim& s)
    {
        for (const auto& change : changes)
            change(s);
    };
}

// The "values" object of a statistics step: each key a statistics key, each value a text.
std::vector<std::pair<std::wstring, std::wstring>> ReadStatsValues(const CStepFields& f,
                                                                   const Json& values)
{
    if (!values.is_object())
        throw StepError(f.What() + " field \"values\" must be an object");
    std::vector<std::pair<std::wstring, std::wstring>> read;
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        std::optional<std::wstring> key = wendral::Utf8ToWide(it.key());
        if (!key || !IsStatsKey(*key))
            throw StepError(f.What() + " has no statistics key \"" + it.key() + "\"");
        if (!it->is_string())
            throw StepError(f.What() + " value of \"" + it.key() + "\" must be a text");
        std::optional<std::wstring> text = wendral::Utf8ToWide(it->get<std::string>());
        if (!text)
            throw StepError(f.What() + " value of \"" + it.key() + "\" is not valid UTF-8");
        read.emplace_back(*key, *text);
    }
    return read;
}

StatsDesc ReadStats(CStepFields& f)
{
    StatsDesc d;
    if (const Json* values = f.Get("values"))
        d.values = ReadStatsValues(f, *values);
    const std::function<RouteDesc(CStepFields&)> route = [](CStepFields& r)
    {
        RouteDesc desc;
        desc.network = r.Wide("network");
        desc.subnet = r.Wide("subnet");
        desc.hosts = r.Wide("hosts");
        return desc;
    };
    d.secureRoutes = f.ObjectList<RouteDesc>("secure_routes", route);
    d.nonsecureRoutes = f.ObjectList<RouteDesc>("nonsecure_routes", route);
    if (const Json* applied = f.Get("applied"))
    {
        CStepFields a(*applied, f.What() + " field \"applied\"");
        d.appliedSecureV4 = a.Uint16("secure_v4");
        d.appliedSecureV6 = a.Uint16("secure_v6");
        d.appliedNonsecureV4 = a.Uint16("nonsecure_v4");
        d.appliedNonsecureV6 = a.Uint16("nonsecure_v6");
        a.Done();
    }
    d.firewall = f.ObjectList<FirewallDesc>("firewall",
                                            [](CStepFields& r)
                                            {
                                                FirewallDesc desc;
                                                desc.permission = r.Wide("permission");
                                                desc.iface = r.Wide("interface");
                                                desc.protocol = r.Wide("protocol");
                                                desc.srcPorts = r.Wide("src_ports");
                                                desc.dstAddr = r.Wide("dst_addr");
                                                desc.dstPorts = r.Wide("dst_ports");
                                                return desc;
                                            });
    d.protocols = f.ObjectList<ProtocolDesc>("protocols",
                                             [](CStepFields& r)
                                             {
                                                 ProtocolDesc desc;
                                                 desc.active = r.Bool("active", false);
                                                 desc.protocol = r.Wide("protocol");
                                                 desc.cipher = r.Wide("cipher");
                                                 desc.compression = r.Wide("compression");
                                                 return desc;
                                             });
    return d;
}

// "generate": routes and firewall rules made up in bulk, for reports of a realistic size
// that a step of a few bytes asks for (StatsDesc::generatedRoutes).
constexpr std::int64_t MaxGenerated = 200000;

void AddGenerated(StatsDesc& d, std::size_t routes, std::size_t rules, bool setApplied)
{
    d.generatedRoutes = routes;
    d.generatedRules = rules;
    if (setApplied)
        d.appliedSecureV4 = static_cast<std::uint16_t>(std::min<std::size_t>(
            d.secureRoutes.size() + routes, std::numeric_limits<std::uint16_t>::max()));
}

PromptEntryDesc ReadEntry(CStepFields& f)
{
    PromptEntryDesc e;
    e.name = f.Wide("name");
    e.label = f.Wide("label");
    e.type = f.Int32("type", PromptEntryType::Text);
    e.value = f.Wide("value");
    e.options = f.WideList("options");
    e.visible = f.Bool("visible", true);
    e.enabled = f.Bool("enabled", true);
    e.group = f.Bool("group", false);
    if (const Json* sso = f.Get("sso"))
    {
        CStepFields s(*sso, f.What() + " field \"sso\"");
        PromptEntryBase::SingleAttributes a;
        a.startUrl = s.Wide("start_url");
        a.finalUrl = s.Wide("final_url");
        a.cookieName = s.Wide("cookie_name");
        a.errorCookieName = s.Wide("error_cookie_name");
        a.timeout = s.Uint32("timeout", 0);
        a.userAgent = s.Wide("user_agent");
        a.externalBrowser = s.Bool("external", false);
        a.ignoredFqdns = s.WideList("ignored_fqdns");
        s.Done();
        e.sso = std::move(a);
    }
    return e;
}

PromptDesc ReadPrompt(CStepFields& f)
{
    PromptDesc d;
    d.type = f.Int32("type", ConnectPromptType::Credentials);
    d.message = f.Wide("message");
    d.submit = f.Wide("submit");
    d.authError = f.Int32("auth_error", 0);
    d.enrollmentCA = f.Bool("enrollment_ca", false);
    d.autoSubmit = f.Bool("auto_submit", false);
    d.actionState = f.Int32("action_state", 0);
    d.entries = f.ObjectList<PromptEntryDesc>("entries", ReadEntry);
    return d;
}

SimAction StepState(CStepFields& f)
{
    if (!f.Has("state"))
        throw StepError(f.What() + " needs \"state\"");
    const int state = f.Int32("state", 0);
    const int sub = f.Int32("sub", ConnectionSubState::None);
    const std::wstring text = f.Wide("text");
    f.Done();
    return [=](VpnApiSim& s) { s.InjectState(state, sub, text); };
}

SimAction StepStats(CStepFields& f)
{
    auto stats = std::make_shared<StatsDesc>(ReadStats(f));
    if (const Json* generate = f.Get("generate"))
    {
        CStepFields g(*generate, f.What() + " field \"generate\"");
        const auto routes = static_cast<std::size_t>(g.Int("routes", 0, 0, MaxGenerated));
        const auto rules = static_cast<std::size_t>(g.Int("rules", 0, 0, MaxGenerated));
        g.Done();
        AddGenerated(*stats, routes, rules, !f.Has("applied"));
    }
    f.Done();
    return [stats](VpnApiSim& s) { s.InjectStats(*stats); };
}

SimAction StepNotice(CStepFields& f)
{
    const std::wstring text = f.Wide("text");
    const int type = f.Int32("type", MessageType::Error);
    const bool sensitive = f.Bool("sensitive", false);
    f.Done();
    return [=](VpnApiSim& s) { s.InjectNotice(text, type, sensitive); };
}

SimAction StepExitNotice(CStepFields& f)
{
    const std::wstring text = f.Wide("text");
    const int code = f.Int32("code", 0);
    f.Done();
    return [=](VpnApiSim& s) { s.InjectExitNotice(text, code); };
}

SimAction StepBanner(CStepFields& f)
{
    const std::wstring text = f.Wide("text");
    f.Done();
    return [=](VpnApiSim& s) { s.InjectBanner(text); };
}

SimAction StepReminder(CStepFields& f)
{
    const std::wstring text = f.Wide("text");
    f.Done();
    return [=](VpnApiSim& s) { s.InjectPreConnectReminder(text); };
}

SimAction StepCertWarning(CStepFields& f)
{
    const std::wstring server = f.Wide("server");
    const std::vector<std::wstring> errors = f.WideList("errors");
    const bool allowImport = f.Bool("allow_import", false);
    f.Done();
    return [=](VpnApiSim& s) { s.InjectCertWarning(server, errors, allowImport); };
}

SimAction StepCertBlocked(CStepFields& f)
{
    const std::wstring server = f.Wide("server");
    f.Done();
    return [=](VpnApiSim& s) { s.InjectCertBlocked(server); };
}

SimAction StepServiceReady(CStepFields& f)
{
    f.Done();
    return [=](VpnApiSim& s) { s.InjectServiceReady(); };
}

SimAction StepDefaultHost(CStepFields& f)
{
    const std::wstring host = f.Wide("host");
    f.Done();
    return [=](VpnApiSim& s) { s.InjectDefaultHost(host); };
}

SimAction StepWMHint(CStepFields& f)
{
    if (!f.Has("hint"))
        throw StepError(f.What() + " needs \"hint\"");
    const int hint = f.Int32("hint", WMHint::Hide);
    const int detail = f.Int32("detail", 0);
    f.Done();
    return [=](VpnApiSim& s) { s.InjectWMHint(hint, detail); };
}

SimAction StepPrompt(CStepFields& f)
{
    const PromptDesc prompt = ReadPrompt(f);
    f.Done();
    return [=](VpnApiSim& s) { s.InjectPrompt(prompt); };
}

SimAction StepProfile(CStepFields& f)
{
    const std::string profile = f.Text("name");
    const bool paced = f.Has("stats_every_ms");
    const std::chrono::milliseconds period(f.Int("stats_every_ms", 500, 0, 3600000));
    f.Done();
    return [=](VpnApiSim& s)
    {
        if (paced)
            s.SetDemoStatsPeriod(period);
        s.SetProfile(profile);
    };
}
} // namespace

const std::vector<SimulatorStepRow>& SimulatorSteps()
{
    static const std::vector<SimulatorStepRow> kSteps = {
        {"set",
         "hosts, default_host, connect_host, modes (number or list, OR-ed),\n"
         "connected, connect_request_active, service_available, available,\n"
         "attach, connect_result, preferences (list, or null for none);\n"
         "only the fields given change",
         "", true, SetAnswers},
        {"state", "state (required), sub=0, text=\"\"", "StateCB", true, StepState},
        {"stats",
         "values, secure_routes, nonsecure_routes, applied, firewall,\n"
         "protocols, generate={routes:0,rules:0} (0 to 200000 routes and\n"
         "firewall rules made up and added)",
         "StatsCB", true, StepStats},
        {"notice", "text=\"\", type=0, sensitive=false", "NoticeCB", true, StepNotice},
        {"exit_notice", "text=\"\", code=0", "ExitNoticeCB", true, StepExitNotice},
        {"banner", "text=\"\"", "BannerCB", true, StepBanner},
        {"reminder", "text=\"\"", "PreConnectReminderCB", true, StepReminder},
        {"cert_warning", "server=\"\", errors=[],\nallow_import=false", "CertWarningCB", true,
         StepCertWarning},
        {"cert_blocked", "server=\"\"", "CertBlockedCB", true, StepCertBlocked},
        {"service_ready", "", "ServiceReadyCB", true, StepServiceReady},
        {"default_host", "host=\"\"", "DefaultHostCB", true, StepDefaultHost},
        {"wm_hint", "hint (required), detail=0", "WMHintCB", true, StepWMHint},
        {"prompt",
         "type=0, message, submit, auth_error=0, enrollment_ca=false,\n"
         "auto_submit=false, action_state=0, entries (list of {name, label,\n"
         "type=0, value, options, visible=true, enabled=true, group=false,\n"
         "sso})",
         "UserPromptCB", true, StepPrompt},
        {"profile",
         "name=\"\" (\"demo\": the simulator plays a client by itself;\n"
         "\"\": it does nothing unless a step tells it),\n"
         "stats_every_ms=500 (the demo's statistics pace; 0: one report)",
         "", true, StepProfile},
    };
    return kSteps;
}

const SimulatorStepRow* FindSimulatorStep(const std::string& name)
{
    for (const SimulatorStepRow& row : SimulatorSteps())
        if (name == row.name)
            return &row;
    return nullptr;
}

bool ParseSimulatorStep(const Json& step, SimAction& action, std::string& error)
{
    try
    {
        const Json* kind = step.is_object() && step.contains("vpn") ? &step["vpn"] : nullptr;
        if (!kind || !kind->is_string())
            throw StepError("a simulator step needs \"vpn\" with the step's name");
        const std::string name = kind->get<std::string>();
        CStepFields f(step, "simulator step \"" + name + "\"");
        f.Allow("vpn");
        f.Allow("nowait");
        const SimulatorStepRow* row = FindSimulatorStep(name);
        if (!row)
            throw StepError("unknown simulator step \"" + name + "\"");
        action = row->read(f);
        return true;
    }
    catch (const StepError& e)
    {
        error = e.what();
    }
    catch (const Json::exception& e)
    {
        error = std::string("simulator step: ") + e.what();
    }
    return false;
}

bool RunSimulatorStep(const Json& step, std::string& error)
{
    SimAction action;
    if (!ParseSimulatorStep(step, action, error))
        return false;
    action(VpnApiSim::Instance());
    return true;
}

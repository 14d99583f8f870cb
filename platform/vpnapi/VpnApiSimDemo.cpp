// The simulator's "demo" behaviour profile: a VPN client that plays a connection by itself.
//
// Connect reports the attempt ("Contacting HOST." as a status notice, then the connecting
// state) and shows the login banner. Accepting the banner asks for credentials; the user
// demo with the password demo connects (the session being established, the connected
// state, "Connected to HOST.", the default host, then statistics every half second), any
// other pair is refused with "Login failed." and asked for again. Declining the banner,
// cancelling the attempt or the credential prompt, and disconnecting end in the
// disconnected state followed by a status notice that says why, as a real client's status
// line does at each of these steps.
//
// Chosen by the environment (a host that does not drive the simulator), the profile also
// brings its setting: three servers, vpn.example.com the default, disconnecting allowed,
// two preferences (check boxes: connect on start, minimize when connected), and a state
// report with "Ready to connect." after every attach, as a client reports its
// state to a newly attached user interface.
//
// Exporting the statistics writes the file, the last report's values in it.
//
// The hooks are declared in VpnApiSimImpl.h; the core calls them after recording the
// operation, with no simulator lock held.
#include "platform/vpnapi/VpnApiSimImpl.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace
{

const wchar_t* const DemoBanner = L"Welcome to the demo network. Use is monitored.";
const wchar_t* const Canceled = L"Connection attempt canceled.";

PromptDesc DemoPrompt()
{
    PromptDesc desc;
    desc.type = ConnectPromptType::Credentials;
    desc.message = L"Please enter your username and password.";
    desc.submit = L"Connect";
    PromptEntryDesc user;
    user.name = L"username";
    user.label = L"Username:";
    user.type = PromptEntryType::Text;
    PromptEntryDesc password;
    password.name = L"password";
    password.label = L"Password:";
    password.type = PromptEntryType::Password;
    desc.entries.emplace_back(std::move(user));
    desc.entries.emplace_back(std::move(password));
    return desc;
}

StatsDesc DemoStats(std::chrono::steady_clock::duration elapsed, std::uint64_t tick)
{
    const auto seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    auto two = [](std::uint64_t n)
    {
        std::wstring text = std::to_wstring(n);
        return text.size() < 2 ? L"0" + text : text;
    };
    const std::wstring time =
        two(seconds / 3600) + L":" + two(seconds / 60 % 60) + L":" + two(seconds % 60);
    const std::uint64_t sent = 2048 + tick * 1536;
    const std::uint64_t received = 4096 + tick * 6144;

    StatsDesc desc;
    desc.values = {
        {VPNStats::State, L"Connected"},
        {VPNStats::TimeConnected, time},
        {VPNStats::BytesSent, std::to_wstring(sent)},
        {VPNStats::BytesReceived, std::to_wstring(received)},
        {VPNStats::PacketsSent, std::to_wstring(sent / 512)},
        {VPNStats::PacketsReceived, std::to_wstring(received / 512)},
        {VPNStats::ServerAddress, L"198.51.100.7"},
        {VPNStats::ClientAddress, L"10.8.0.12"},
        {VPNStats::TunnelingMode, L"Tunnel All Traffic"},
        {VPNStats::SessionDisconnect, UITranslator::Translate(UITranslator::SessionDisconnectNone)},
    };
    desc.secureRoutes.push_back(RouteDesc{L"10.8.0.0", L"255.255.255.0", L""});
    desc.secureRoutes.push_back(RouteDesc{L"192.0.2.0", L"255.255.255.0", L"intranet.example"});
    desc.appliedSecureV4 = 2;
    desc.protocols.push_back(ProtocolDesc{true, L"TLS 1.3", L"AES-256-GCM", L"None"});
    desc.firewall.push_back(
        FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"Any", L"198.51.100.7", L"443"});
    return desc;
}

// The report that follows the end of the demo's tunnel.
StatsDesc DemoDisconnectedStats()
{
    StatsDesc desc;
    desc.values = {
        {VPNStats::State, L"Disconnected"},
        {VPNStats::TimeConnected, L"00:00:00"},
        {VPNStats::BytesSent, L"0"},
        {VPNStats::BytesReceived, L"0"},
        {VPNStats::SessionDisconnect, UITranslator::Translate(UITranslator::SessionDisconnectNone)},
    };
    return desc;
}

const std::string* EntryValue(const std::vector<ApiCall::Entry>& entries, const char* name)
{
    for (const ApiCall::Entry& e : entries)
        if (e.name == name)
            return &e.value;
    return nullptr;
}
} // namespace

namespace
{
std::FILE* OpenForWriting(const std::wstring& path)
{
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wb");
#else
    const std::optional<std::string> name = wendral::WideToUtf8(path);
    return name ? std::fopen(name->c_str(), "wb") : nullptr;
#endif
}

PreferenceDesc DemoPreference(std::uint32_t id, const wchar_t* name, const wchar_t* label,
                              const wchar_t* value)
{
    PreferenceDesc desc;
    desc.id = id;
    desc.name = name;
    desc.label = label;
    desc.type = PromptEntryType::Checkbox;
    desc.value = value;
    desc.entryValue = value;
    return desc;
}
} // namespace

void VpnApiSim::Impl::DemoSettingLocked()
{
    m_answers.hosts = {L"vpn.example.com", L"eu.vpn.example.com", L"us.vpn.example.com"};
    m_answers.defaultHost = L"vpn.example.com";
    m_answers.modes = OperatingMode::DisconnectAllowed;
    m_prefs = std::vector<std::optional<PreferenceDesc>>{
        DemoPreference(1, L"AutoConnect", L"Connect on start", L"false"),
        DemoPreference(2, L"Minimize", L"Minimize when connected", L"true"),
    };
    m_demoReportsAttach = true;
}

bool VpnApiSim::Impl::DemoOnExport(const std::wstring& path)
{
    std::string text = "Wendral Secure Client statistics\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& v : m_lastStatsValues)
            text += VpnApiUtf8(v.first) + ": " + VpnApiUtf8(v.second) + "\n";
    }
    std::FILE* file = OpenForWriting(path);
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

void VpnApiSim::Impl::DemoOnAttach()
{
    bool connected = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connected = m_answers.connected;
    }
    if (connected)
        m_sim.InjectState(ConnectionState::Connected, 0, L"Connected");
    else
        m_sim.InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
    m_sim.InjectNotice(connected ? L"Connected." : L"Ready to connect.", MessageType::Status,
                       false);
}

void VpnApiSim::Impl::DemoOnConnect(const std::wstring& host)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_demoHost = host;
    }
    m_sim.InjectNotice(L"Contacting " + host + L".", MessageType::Status, false);
    m_sim.InjectState(ConnectionState::Connecting, 0, L"Connecting");
    m_sim.InjectBanner(DemoBanner);
}

void VpnApiSim::Impl::DemoOnDisconnect()
{
    std::wstring host;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.connected = false;
        host = m_demoHost;
    }
    StopStats();
    m_sim.InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
    QueueStats(DemoDisconnectedStats(), nullptr);
    m_sim.InjectNotice(host.empty() ? std::wstring(L"Disconnected.")
                                    : L"Disconnected from " + host + L".",
                       MessageType::Status, false);
}

void VpnApiSim::Impl::DemoOnCancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.connected = false;
    }
    StopStats();
    m_sim.InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
    m_sim.InjectNotice(Canceled, MessageType::Status, false);
}

void VpnApiSim::Impl::DemoOnBanner(bool accept)
{
    if (accept)
    {
        // The prompt's message becomes the status line (the module shows it there).
        QueuePrompt(DemoPrompt(), true);
        return;
    }
    m_sim.InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
    m_sim.InjectNotice(Canceled, MessageType::Status, false);
}

void VpnApiSim::Impl::DemoOnSubmit(const DemoSubmit& submit)
{
    if (submit.canceled)
    {
        m_sim.InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
        m_sim.InjectNotice(Canceled, MessageType::Status, false);
        return;
    }
    const std::string* user = EntryValue(submit.entries, "username");
    const std::string* password = EntryValue(submit.entries, "password");
    if (!user || *user != "demo" || !password || *password != "demo")
    {
        m_sim.InjectNotice(L"Login failed.", MessageType::Error, false);
        QueuePrompt(DemoPrompt(), true);
        return;
    }
    std::wstring host;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.connected = true;
        host = m_demoHost;
    }
    m_sim.InjectNotice(L"Establishing the VPN session...", MessageType::Status, false);
    m_sim.InjectState(ConnectionState::Reconnecting, 0, L"Connecting");
    m_sim.InjectState(ConnectionState::Connected, 0, L"Connected");
    m_sim.InjectNotice(L"Connected to " + host + L".", MessageType::Status, false);
    m_sim.InjectDefaultHost(host);
    StartStats();
}

// --- Statistics of the demo's connected state

void VpnApiSim::Impl::StartStats()
{
    bool once = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        once = m_statsPeriod.count() == 0;
    }
    if (once)
    {
        // The one report, queued in order behind what came before it.
        StopStats();
        QueueStats(DemoStats(std::chrono::steady_clock::duration::zero(), 0), nullptr);
        return;
    }
    std::lock_guard<std::mutex> control(m_statsControl);
    std::thread old;
    std::uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gen = ++m_statsGen;
        old = std::move(m_statsThread);
        m_statsStart = std::chrono::steady_clock::now();
    }
    m_statsWake.notify_all();
    if (old.joinable())
    {
        if (old.get_id() == std::this_thread::get_id())
            old.detach(); // ends by itself: its run is no longer current
        else
            old.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (gen == m_statsGen)
        m_statsThread = std::thread([this, gen] { StatsLoop(gen); });
}

std::thread VpnApiSim::Impl::EndStatsRun()
{
    std::thread run;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_statsGen;
        run = std::move(m_statsThread);
    }
    m_statsWake.notify_all();
    return run;
}

void VpnApiSim::Impl::StopStats()
{
    std::lock_guard<std::mutex> control(m_statsControl);
    std::thread old = EndStatsRun();
    if (old.joinable())
    {
        if (old.get_id() == std::this_thread::get_id())
            old.detach();
        else
            old.join();
    }
}

void VpnApiSim::Impl::StatsLoop(std::uint64_t gen)
{
    std::uint64_t tick = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_statsGen == gen)
    {
        const StatsDesc desc = DemoStats(std::chrono::steady_clock::now() - m_statsStart, tick);
        lock.unlock();
        QueueStats(desc, &gen);
        lock.lock();
        ++tick;
        const auto stopped = [&] { return m_statsGen != gen; };
        // A pace set to 0 while the reports run: no more reports until the next start.
        if (m_statsPeriod.count() == 0)
            m_statsWake.wait(lock, stopped);
        else
            m_statsWake.wait_for(lock, m_statsPeriod, stopped);
    }
}

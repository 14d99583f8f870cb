// The fuzz targets' shared rig: a live module with the popups of every feature open.
#include "fuzz/FuzzRig.h"

#include "fuzz/FuzzSchema.h"

#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "tests/support/PromptBuilders.h"
#include "xmlui/XmlUINotice.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace quorlin_fuzz
{
namespace
{
// The failure texts in Settle and Restart spell out "10 s", so they change together with this
// value.
constexpr std::chrono::seconds kWait{10};
// A new session after this many prompts injected or events sent.
constexpr std::uint32_t kPromptsPerSession = 64;
constexpr std::uint32_t kEventsPerSession = 4096;

// The connection states and prompt kinds that make up the scenes.
constexpr int kStates[] = {ConnectionState::Disconnected, ConnectionState::Connected,
                           ConnectionState::Connecting,   ConnectionState::Reconnecting,
                           ConnectionState::Paused,       ConnectionState::Disconnecting,
                           ConnectionState::Pausing};
constexpr std::uint32_t kStateCount = sizeof(kStates) / sizeof(kStates[0]);
// The order matters: a scene number is cast to this type, and OpenScene takes kind 0 to be the one
// shown in the credential dialog.
enum class PromptKind
{
    Login,       // user name, password, group choice, banner text, enrolment button
    WebCookie,   // web sign-on in the host's browser, shown
    WebHidden,   // web sign-on in the host's browser, hidden
    WebExternal, // web sign-on in a browser outside the host: the tile's button cancels
};
// Kept by hand: a new enumerator needs this count raised, or no scene will ever choose it.
constexpr std::uint32_t kPromptKindCount = 4;
// Seven states times four prompt kinds make 28 scenes, so the header's constant must follow a
// change to either list.
static_assert(ModuleRig::SceneCount == kStateCount * kPromptKindCount, "scene count");

using prompt_builders::Field;
using prompt_builders::Preference;

PromptEntryDesc WebSignOn(bool external)
{
    return prompt_builders::WebSignOn(L"sso_token", external);
}

// `which` must lie in 0 to 3, which OpenScene ensures with its remainder. The switch has no
// default: another value would give a prompt with the texts but no entries.
PromptDesc Prompt(int which)
{
    const auto kind = static_cast<PromptKind>(which);
    PromptDesc prompt;
    prompt.message = L"Please enter your username and password.";
    prompt.submit = L"Connect";
    switch (kind)
    {
    case PromptKind::Login:
    {
        prompt.type = ConnectPromptType::Credentials;
        prompt.enrollmentCA = true;
        // Built apart from the list because its options and group mark are set after Field
        // returns.
        PromptEntryDesc group = Field(L"group_list", L"Group:", PromptEntryType::Choice, L"Staff");
        group.options = {L"Staff", L"Guests", L"Contractors"};
        group.group = true;
        prompt.entries = {
            Field(L"username", L"Username:", PromptEntryType::Text, L"alice"),
            Field(L"password", L"Password:", PromptEntryType::Password),
            Field(L"secondary_password", L"Second password:", PromptEntryType::Password),
            group,
            Field(L"banner", L"", PromptEntryType::Banner, L"Authorised use only."),
            Field(L"net_access", L"Network access: allowed", PromptEntryType::Label),
            std::nullopt};
        break;
    }
    case PromptKind::WebCookie:
        prompt.type = ConnectPromptType::BrowserCookie;
        prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text),
                          WebSignOn(false)};
        break;
    case PromptKind::WebHidden:
        prompt.type = ConnectPromptType::BrowserHidden;
        prompt.entries = {WebSignOn(false)};
        break;
    case PromptKind::WebExternal:
        prompt.type = ConnectPromptType::BrowserCookie;
        prompt.entries = {WebSignOn(true)};
        break;
    }
    return prompt;
}

std::vector<std::optional<PreferenceDesc>> Preferences()
{
    const PreferenceDesc check =
        Preference(7, L"AutoConnect", L"Connect on start", PromptEntryType::Checkbox, L"true");
    PreferenceDesc nested = check;
    nested.id = 8;
    nested.name = L"AutoReconnect";
    nested.label = L"Reconnect";
    nested.depth = 1;
    const PreferenceDesc choice = Preference(9, L"ReconnectDelay", L"Delay",
                                             PromptEntryType::Choice, L"30", {L"10", L"30", L"60"});
    PreferenceDesc refused = check;
    refused.id = 10;
    refused.name = L"BlockLan";
    refused.label = L"Block local network";
    refused.refuseSet = true;
    return {check, nested, choice, std::nullopt, refused};
}

StatsDesc Statistics()
{
    StatsDesc stats;
    stats.values = {{VPNStats::State, L"Connected"},
                    {VPNStats::BytesSent, L"2048"},
                    {VPNStats::BytesReceived, L"4096"},
                    {VPNStats::ServerAddress, L"198.51.100.7"}};
    stats.secureRoutes = {RouteDesc{L"10.8.0.0", L"255.255.255.0", L""}, std::nullopt};
    stats.nonsecureRoutes = {RouteDesc{L"fd00::", L"64", L"v6.example"}};
    // Matches the one secured route that has a value; the empty element beside it is not counted.
    stats.appliedSecureV4 = 1;
    stats.firewall = {FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"Any", L"198.51.100.7", L"443"}};
    stats.protocols = {ProtocolDesc{true, L"TLS", L"AES256", L"None"}};
    return stats;
}
} // namespace

// ---- RigHost ----------------------------------------------------------------------------

void RigHost::OnNotice(std::uintptr_t hostContext, const char* notice)
{
    Check(hostContext == RigHostContext, "a notice came with another host context");
    Check(notice != nullptr, "a notice came as a null text");
    // Whatever the input was, the module speaks well-formed notices only.
    XmlUINotice parsed(NoticeType::Update);
    Check(parsed.Parse(notice), "the module sent a notice that does not parse");
    SampleForSchema(notice);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_collecting)
        m_collected.emplace_back(notice);
}

void RigHost::OnStopComplete(std::uintptr_t hostContext)
{
    Check(hostContext == RigHostContext, "the stop completion came with another host context");
    std::lock_guard<std::mutex> guard(m_mutex);
    // A running total that is never set back, so a waiter compares it with the total it read
    // before its own Stop.
    ++m_stopCompletes;
    m_changed.notify_all();
}

int RigHost::StopCompletes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stopCompletes;
}

bool RigHost::WaitForStopCompletes(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // `count` is the total to reach, not the number of new completions: after two earlier stops
    // the caller waits for 3. The predicate is checked before sleeping, so a completion that came
    // early is not missed. The result is false on a timeout.
    return m_changed.wait_for(lock, timeout, [&] { return m_stopCompletes >= count; });
}

void RigHost::SetCollecting(bool on)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Turning collection off keeps what was gathered so far; TakeCollected still hands it out.
    m_collecting = on;
}

std::vector<std::string> RigHost::TakeCollected()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> taken;
    // The swap leaves the member empty, so each notice is handed out once.
    taken.swap(m_collected);
    return taken;
}

// ---- ModuleRig --------------------------------------------------------------------------

ModuleRig& ModuleRig::Instance()
{
    // Never destroyed by the run-time: Shutdown runs at exit while the simulator and the
    // logger still exist.
    static ModuleRig* rig = []
    {
        auto* created = new ModuleRig();
        // Registered after the constructor has returned. Exit handlers and static destructors run
        // in reverse order, so statics whose initialisation finished during the constructor
        // outlive Shutdown.
        std::atexit([] { Instance().Shutdown(); });
        return created;
    }();
    return *rig;
}

// Sets up the simulator before Register and Start, so that the module starts against these hosts
// and preferences. Nothing called from here may use ModuleRig::Instance(), whose static is still
// being initialised.
ModuleRig::ModuleRig()
{
    QuietLog();
    VpnApiSim& sim = VpnApiSim::Instance();
    sim.Reset();
    sim.SetHostNames({L"alpha.example.com", L"beta.example.com", L"gamma.example.com"});
    sim.SetDefaultHost(L"alpha.example.com");
    sim.SetConnectHost(L"alpha.example.com");
    sim.SetPreferences(Preferences());
    m_module = std::make_unique<CVpnQuorlin>();
    Check(m_module->Register("", RigHostContext, &m_host, nullptr) == PRESENTATION_OK,
          "Register failed");
    Check(m_module->Start() == PRESENTATION_OK, "Start failed");
    Settle();
}

void ModuleRig::Settle()
{
    VpnApiSim& sim = VpnApiSim::Instance();
    // The marker travels behind everything queued so far, through the module's queue. The
    // module queues work of its own while it handles an input (a disconnect behind a press
    // of the action button): a second marker waits for that as well, so that the input's
    // work, and what it allocated, ends within the input.
    for (int marker = 0; marker < 2; ++marker)
    {
        if (sim.IsAttached() && !sim.Barrier(kWait) && sim.IsAttached())
            Fail("the worker thread did not come back within 10 s");
    }
    // The notices of the input have all come: their samples are judged on this thread.
    CheckSamples();
}

void ModuleRig::Send(const char* text)
{
    Check(m_module->EventNotification(text) == PRESENTATION_OK, "EventNotification refused");
    ++m_sent;
    Settle();
    // The calls the input made the module record are dropped within the input: kept until
    // the next one, they would make every input that calls the client allocate more than it
    // frees, and libFuzzer gives up leak checking after a thousand such inputs.
    VpnApiSim::Instance().ClearCalls();
}

void ModuleRig::Restart()
{
    // Read before Stop, because the completion may arrive on another thread before the wait
    // begins.
    const int before = m_host.StopCompletes();
    Check(m_module->Stop(PRESENTATION_STOP_KEEP_CONNECTION) == PRESENTATION_OK, "Stop failed");
    Check(m_host.WaitForStopCompletes(before + 1, kWait), "no OnStopComplete within 10 s");
    VpnApiSim::Instance().ClearCalls();
    Check(m_module->Start() == PRESENTATION_OK, "Start after a stop failed");
    Settle();
    m_prompts = 0;
    m_sent = 0;
    // Prepare reduces scenes to 0 to 27, so this value matches none of them and the next Prepare
    // opens its scene from the start.
    m_scene = SceneCount;
}

void ModuleRig::Shutdown()
{
    // Makes a second call harmless. The order below matters: Unregister comes after the stop has
    // completed, and the simulator is reset once the module is gone. Failures are not reported
    // here.
    if (!m_module)
        return;
    const int before = m_host.StopCompletes();
    if (m_module->Stop(PRESENTATION_STOP_KEEP_CONNECTION) == PRESENTATION_OK)
        m_host.WaitForStopCompletes(before + 1, kWait);
    m_module->Unregister();
    m_module.reset();
    VpnApiSim::Instance().Reset();
}

void ModuleRig::Prepare(std::uint32_t scene)
{
    scene %= SceneCount;
    if (m_prompts >= kPromptsPerSession || m_sent >= kEventsPerSession)
        Restart();
    // Nothing reads them, and kept they would make every input look like a leak.
    VpnApiSim::Instance().ClearCalls();
    if (scene != m_scene)
    {
        OpenScene(scene);
        return;
    }
    // An input that answered the credential or browser prompt needs a new one, and the
    // simulator keeps every prompt of a session until it detaches: the session starts
    // again instead, so that the prompts it held are released within this input and the
    // input frees about what it allocates (an input that allocates more than it frees
    // every time, a thousand times, makes libFuzzer give up checking for leaks).
    for (const std::string& id : m_scenePopups)
    {
        if ((id == "credential_dialog" || id == "browser_dialog") && m_prompts > 0 &&
            !m_module->IsPopupOpen(id))
        {
            Restart();
            OpenScene(scene);
            return;
        }
    }
    bool injected = false;
    for (const std::string& id : m_scenePopups)
        if (!m_module->IsPopupOpen(id))
            injected = OpenPopup(id) || injected;
    if (injected)
        Settle();
    if (m_module->LookupControl("export_stats_dialog_OnOK") == ControlKind::UnknownControl)
        OpenExportDialog();
}

// Injects what makes the named popup appear and leaves the waiting to the caller, so several can
// share one Settle. An unknown name injects nothing and returns false.
bool ModuleRig::OpenPopup(const std::string& popup)
{
    VpnApiSim& sim = VpnApiSim::Instance();
    if (popup == "banner_popup")
        sim.InjectBanner(L"Welcome. Use of this network is monitored.");
    else if (popup == "preconnect_reminder_popup")
        sim.InjectPreConnectReminder(L"Plug in your token.");
    else if (popup == "cert_warning_popup")
        sim.InjectCertWarning(L"vpn.example.com",
                              {L"The certificate has expired.", L"Unknown issuer"}, true);
    else if (popup == "cert_blocked_popup")
        sim.InjectCertBlocked(L"blocked.example.com");
    else if (popup == "ephemeral_alert_popup")
        sim.InjectNotice(L"Your session ends in 5 minutes.", MessageType::Alert, false);
    else if (popup == "exit_conf_popup")
        sim.InjectExitNotice(L"The VPN service is ending.", ExitCode::NeedsConfirmation);
    else if (popup == "credential_dialog" || popup == "browser_dialog")
    {
        // Both dialogs come from the same call; m_prompt decides which one appears, so OpenScene
        // must have set it first.
        sim.InjectPrompt(Prompt(m_prompt));
        ++m_prompts;
    }
    else
        return false;
    return true;
}

void ModuleRig::OpenExportDialog()
{
    // The export dialog opens on the host's press of the export button.
    Check(m_module->EventNotification("<wdguiEvent id=\"stat_export_btn_OnPress\"/>") ==
              PRESENTATION_OK,
          "EventNotification refused");
    // This event bypasses Send and therefore does not count towards the session's limit.
    Settle();
}

void ModuleRig::OpenScene(std::uint32_t scene)
{
    VpnApiSim& sim = VpnApiSim::Instance();
    // The remainder picks the state and the quotient the prompt: scene 10 gives 10 % 7 = 3,
    // Reconnecting, and 10 / 7 = 1, WebCookie.
    const int state = kStates[scene % kStateCount];
    m_prompt = static_cast<int>(scene / kStateCount % kPromptKindCount);

    // The disconnected state closes the prompts and the banner: it comes first, and the
    // scene's own state after it.
    sim.InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    if (state != 4)
        sim.InjectState(state, ConnectionSubState::None, L"Connection");
    sim.InjectStats(Statistics());
    // Remembered beyond this call, since Prepare walks the same list to find closed popups. The
    // last name has to fit the prompt kind, or Prepare would look for a dialog that never opens
    // and inject a prompt for every input.
    m_scenePopups = {"banner_popup",
                     "preconnect_reminder_popup",
                     "cert_warning_popup",
                     "cert_blocked_popup",
                     "ephemeral_alert_popup",
                     "exit_conf_popup",
                     m_prompt == 0 ? "credential_dialog" : "browser_dialog"};
    for (const std::string& id : m_scenePopups)
        OpenPopup(id);
    // Lets the state, statistics and popups be handled before the export button is pressed.
    Settle();
    OpenExportDialog();
    m_scene = scene;
}
} // namespace quorlin_fuzz

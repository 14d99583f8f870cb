// VpnApiSim: the process-wide simulator behind ClientIfc, with a control interface for
// tests and the reference host.
//
// - Answers: every answer the API gives the client is settable (defaults below).
// - Callbacks: Inject* may be called from any thread. The callback is queued; if a client
//   is attached, its EventAvailable is called on the injecting thread, and the callback is
//   delivered in order inside the client's next ProcessEvents. Callbacks injected while no
//   client is attached wait in the queue; attach signals EventAvailable when any wait.
//   Detach empties the queue.
// - Records: every call of the client that changes something or answers the user is
//   recorded in order (ApiCall) and reported to observers, on the calling thread.
// - Barrier: a marker that travels through the same queue; Barrier returns true once the
//   client has delivered everything queued before it. The marker comes with its own
//   EventAvailable signal and is passed only by the ProcessEvents call that answers that
//   signal, so that work the client queued before the signal (a host event in its work
//   queue) is done first. This relies on the client answering every signal with one
//   ProcessEvents call in signal order, as the module's work queue does.
// - Environment: for a host that does not drive the simulator (any host but the reference
//   host and the tests), the process's environment chooses, when the simulator is first
//   used: WENDRAL_VPNAPI_PROFILE "demo" (the default) plays the demo profile with its
//   setting (three servers, disconnecting allowed, a state report after every attach),
//   "none" nothing; WENDRAL_VPNAPI_SCRIPT names a file of simulator steps that the stand-in
//   plays itself (VpnApiSimScript.h). Reset ends both: a host that drives the simulator
//   calls it first.
// - Profiles: "" (after Reset) does nothing by itself: every callback comes from Inject*.
//   "demo" reacts to the client's calls as a VPN client does (VpnApiSimDemo.cpp): connect
//   leads to a status line, a connecting state, a banner and a credential prompt; a submit
//   with the demo credentials to the connected state and statistics at a steady pace;
//   disconnect, cancel, a declined banner and a cancelled credential prompt back to
//   disconnected, each with the status line a client shows at that step.
//
// Threads: every operation may be called from any thread; observers are called with no
// simulator lock held.
#pragma once

#include "platform/vpnapi/VpnApiExport.h"
#include "platform/vpnapi/VpnData.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class ClientIfc;

// One recorded call. Texts are UTF-8.
struct ApiCall
{
    using Arg = std::variant<std::string, std::int64_t, bool>;
    struct Entry
    {
        std::string name;
        std::string value;
        bool secret = false; // a password or a web sign-on's result: hosts mask it in transcripts
    };
    std::string name; // the ClientIfc (or prompt) operation: "connect", "UserSubmit", ...
    std::vector<Arg> args;
    std::vector<Entry> entries;                                // UserSubmit: every non-null entry
    std::vector<std::pair<std::uint32_t, std::string>> values; // savePreferences: id, value
};

// Plain descriptions from which the simulator builds its data objects.
struct RouteDesc
{
    std::wstring network, subnet, hosts;
};
struct FirewallDesc
{
    std::wstring permission, iface, protocol, srcPorts, dstAddr, dstPorts;
};
struct ProtocolDesc
{
    bool active = false;
    std::wstring protocol, cipher, compression;
};
struct StatsDesc
{
    std::vector<std::pair<std::wstring, std::wstring>> values; // key (VPNStats::...) → text
    std::vector<std::optional<RouteDesc>> secureRoutes, nonsecureRoutes;
    std::uint16_t appliedSecureV4 = 0, appliedSecureV6 = 0;
    std::uint16_t appliedNonsecureV4 = 0, appliedNonsecureV6 = 0;
    std::vector<std::optional<FirewallDesc>> firewall;
    std::vector<std::optional<ProtocolDesc>> protocols;
    // Made up as the report is built, after the routes and rules above (a stats step's
    // "generate"; GeneratedStats.h says what they are).
    std::size_t generatedRoutes = 0, generatedRules = 0;
};
struct PromptEntryDesc
{
    std::wstring name, label;
    int type = 0;
    std::wstring value;
    std::vector<std::wstring> options;
    bool visible = true, enabled = true, group = false;
    std::optional<PromptEntryBase::SingleAttributes> sso;
};
struct PromptDesc
{
    int type = 0;
    std::wstring message, submit;
    int authError = 0;
    bool enrollmentCA = false, autoSubmit = false;
    int actionState = 0;
    std::vector<std::optional<PromptEntryDesc>> entries;
};
struct PreferenceDesc
{
    std::uint32_t id = 0;
    std::wstring name, label;
    int type = 0;
    std::wstring value, entryValue;
    std::vector<std::wstring> options;
    bool enabled = true, noEntry = false, refuseSet = false;
    unsigned depth = 0;
};

class VPNAPI_API VpnApiSim
{
public:
    static VpnApiSim& Instance();

    // Back to the defaults: answers, queue, records, observers kept, profile none; what the
    // environment chose (its demo setting, its script) ends.
    void Reset();

    // Answers. Defaults: attach, available, service available, connect result true;
    // connected and connect request active false; no modes, no hosts, empty names; no
    // preference set.
    void SetAttachResult(bool ok);
    void SetAvailable(bool available);
    void SetServiceAvailable(bool available);
    void SetConnected(bool connected);
    void SetConnectRequestActive(bool active);
    void SetOperatingModes(std::uint32_t modes);
    void SetHostNames(std::vector<std::wstring> hosts);
    void SetDefaultHost(std::wstring host);
    void SetConnectHost(std::wstring host);
    void SetConnectResult(bool ok);
    // std::nullopt: no preference set; entries that are std::nullopt are null preferences.
    void SetPreferences(std::optional<std::vector<std::optional<PreferenceDesc>>> prefs);

    // Callbacks (any thread).
    void InjectStats(const StatsDesc& stats);
    void InjectState(int state, int subState, const std::wstring& text);
    void InjectBanner(const std::wstring& text);
    void InjectPreConnectReminder(const std::wstring& text);
    void InjectNotice(const std::wstring& text, int type, bool sensitive);
    void InjectExitNotice(const std::wstring& text, int code);
    void InjectServiceReady();
    void InjectPrompt(const PromptDesc& prompt);
    void InjectWMHint(int hint, int detail);
    void InjectDefaultHost(const std::wstring& host);
    void InjectCertBlocked(const std::wstring& server);
    void InjectCertWarning(const std::wstring& server, const std::vector<std::wstring>& errors,
                           bool allowImport);

    // True once everything queued before the marker has been delivered; false when no
    // client is attached, the client detached meanwhile or the time limit passed. Not on
    // the thread that runs the client's ProcessEvents (it would wait out the limit).
    bool Barrier(std::chrono::milliseconds timeout);

    // Records (any thread). Observers are called one record at a time, in record order
    // (an observer may call into the API; it must not wait for the client, e.g. with
    // Barrier). Once RemoveObserver returns, that observer is not called again.
    std::vector<ApiCall> Calls() const;
    void ClearCalls();
    int AddObserver(std::function<void(const ApiCall&)> observer);
    void RemoveObserver(int id);

    void SetProfile(const std::string& name);
    // The demo's statistics: a report every `period` while connected (500 ms after Reset);
    // 0: one report only, when the tunnel comes up. Read when the statistics start.
    void SetDemoStatsPeriod(std::chrono::milliseconds period);
    bool IsAttached() const;
    // The preference set as the simulator holds it (values after the last save).
    std::vector<std::pair<std::uint32_t, std::wstring>> PreferenceValues() const;

    // Used by ClientIfc's implementation.
    struct Impl;
    Impl& impl();

private:
    VpnApiSim();
    ~VpnApiSim();
    std::unique_ptr<Impl> m_impl;
};

// The simulator's state and its inner operations, shared by the library's own sources
// (ClientIfc.cpp, VpnData.cpp, VpnApiSim.cpp, VpnApiSimDemo.cpp). Not for clients of the
// library.
//
// Locks, always taken in this order and never the other way round:
//   1. m_statsControl: serialises starting and stopping the statistics thread; held while
//      that thread is joined (the thread itself never takes it).
//   2. m_notifyMutex (re-entrant): held while a call is recorded and its observers run, so
//      observers see the records in record order; an observer may call into the API again.
//   3. m_mutex: guards every other member; never held while a client or an observer is
//      called, nor while a thread is joined.
//
// What the simulator relies on from its client (the module honours all of it):
// - EventAvailable only signals: it must not block on a lock that a thread calling detach
//   may hold, and must not call API operations.
// - detach is not called from another thread while the client's ProcessEvents waits for
//   that thread: detach waits for a ProcessEvents in progress on another thread to finish
//   (and for EventAvailable calls in flight), so a client being destroyed is never called.
//   A detach from inside a callback (same thread) does not wait.
// - Barrier is not called from the thread that runs the client's ProcessEvents.
#pragma once

#include "platform/runtime/TextConv.h"
#include "platform/vpnapi/ClientIfc.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "platform/vpnapi/VpnApiSimScript.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// UTF-8 of a wide text for the records; a text that cannot be converted is recorded empty.
inline std::string VpnApiUtf8(std::wstring_view text)
{
    return wendral::WideToUtf8(text).value_or(std::string());
}

struct VpnApiSim::Impl
{
    struct Answers
    {
        bool attach = true;
        bool available = true;
        bool serviceAvailable = true;
        bool connected = false;
        bool connectRequestActive = false;
        bool connectResult = true;
        std::uint32_t modes = 0;
        std::vector<std::wstring> hosts;
        std::wstring defaultHost, connectHost;
    };

    // A barrier marker: passed when the client's ProcessEvents reaches it, dropped when
    // the queue is emptied before that.
    // A marker travels with its own EventAvailable signal: the client turns every signal
    // into one ProcessEvents call in signal order (its work queue), so the marker is passed
    // only by the call that answers its signal (`due`, counted from attach), never by an
    // earlier call that the client had queued before work the caller is waiting for.
    struct Marker
    {
        bool passed = false;
        bool dropped = false;
        std::uint64_t due = 0;
    };

    struct Item
    {
        std::uint64_t seq = 0;
        std::function<void(ClientIfc&)> deliver;
        // A prompt item: the prompt moves into m_prompts when it is delivered.
        std::unique_ptr<ConnectPromptInfo> prompt;
        bool demoPrompt = false;
        std::shared_ptr<Marker> marker;
    };

    using Observer = std::function<void(const ApiCall&)>;

    explicit Impl(VpnApiSim& sim) : m_sim(sim) {}
    ~Impl();

    // --- ClientIfc's side (any thread unless stated)
    bool Attach(ClientIfc& client, int clientType, bool full, bool suppressAutoConnect);
    void Detach(ClientIfc& client);
    bool IsAttachedClient(const ClientIfc& client) const;
    // On the client's worker thread.
    void ProcessEvents(ClientIfc& client);
    // ProcessEvents' step for one queued item, under m_mutex: a marker is passed (nothing
    // to deliver), a prompt becomes the current one; the callback to make, empty for none.
    std::function<void(ClientIfc&)> TakeDelivery(Item& item);

    template <typename F> auto Read(F read) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return read(m_answers);
    }

    // Records `call` after running `underLock` (which may fill in the call) with m_mutex
    // held, then reports it to the observers with no simulator lock held.
    void Record(ApiCall call, const std::function<void(ApiCall&)>& underLock = nullptr);

    bool Connect(const std::wstring& host);
    void Disconnect(int reason);
    void Cancel();
    void UserSubmit();
    void BannerResponse(bool accept);
    std::shared_ptr<PreferenceInfo> GetPreferences() const;
    bool SavePreferences(const std::shared_ptr<PreferenceInfo>& info);

    // --- Queue
    // Queues an item and signals the attached client on the calling thread. With
    // `statsGen`, the item is dropped unless that statistics run is still current.
    void Queue(Item item, const std::uint64_t* statsGen = nullptr);
    // Under m_mutex, after the signal that the thread `me` sent: it no longer signals (detach
    // waits for that), and the waiters are told.
    void SignalDelivered(std::thread::id me);
    // Queues one callback of the API (the Inject* operations).
    void QueueCallback(std::function<void(ClientIfc&)> deliver);
    void QueuePrompt(const PromptDesc& desc, bool demoPrompt);
    void QueueStats(const StatsDesc& desc, const std::uint64_t* statsGen);
    bool Barrier(std::chrono::milliseconds timeout);
    void Reset();
    void SetProfile(const std::string& name);
    // What the process's environment chooses for a host that does not drive the
    // simulator: WENDRAL_VPNAPI_PROFILE ("demo", the default, or "none") and the script
    // that WENDRAL_VPNAPI_SCRIPT names. Called once, when the simulator is made.
    void ApplyEnvironment();

    // --- Demo profile (VpnApiSimDemo.cpp). The core calls one hook after it has recorded
    // the client's operation, only while the profile is "demo", with no simulator lock
    // held, on the client's calling thread. A hook answers as the VPN client would: it
    // changes the answers and injects the callbacks that follow (state reports, the
    // status notices a client shows on the way, banner, prompt, statistics).
    struct DemoSubmit
    {
        bool canceled = false;
        std::vector<ApiCall::Entry> entries; // every non-null entry, as recorded
    };
    // The environment's demo: the servers and modes of the demo's setting, and a state
    // report after every attach (DemoOnAttach). With m_mutex held.
    void DemoSettingLocked();
    void DemoOnAttach();
    void DemoOnConnect(const std::wstring& host);
    void DemoOnDisconnect();
    void DemoOnCancel();
    void DemoOnBanner(bool accept);
    // Writes the export file at `path` as a client does: the last report's values, one
    // "key: value" line each, UTF-8. False when the file cannot be written.
    bool DemoOnExport(const std::wstring& path);
    // Only for a prompt the profile itself asked.
    void DemoOnSubmit(const DemoSubmit& submit);

    // The demo's statistics thread: a report every period while connected.
    void StartStats();
    void StopStats();
    void StatsLoop(std::uint64_t gen);
    // Ends the current statistics run: its generation is no longer current, its thread is
    // woken and handed to the caller to join or detach (empty when none runs).
    std::thread EndStatsRun();

    // Called with m_mutex held.
    void DropQueueLocked(std::deque<Item>& out);
    bool DemoLocked() const { return m_profile == "demo"; }

    VpnApiSim& m_sim;

    mutable std::mutex m_mutex;
    // Signalled when a marker is passed or dropped, a delivery ends, or a signal returns.
    std::condition_variable m_changed;

    Answers m_answers;
    std::optional<std::vector<std::optional<PreferenceDesc>>> m_prefs;

    ClientIfc* m_client = nullptr;
    std::deque<Item> m_queue;
    std::uint64_t m_nextSeq = 1;
    // The thread inside ProcessEvents and its nesting depth (a handler may re-enter).
    std::thread::id m_deliverer;
    int m_deliveryDepth = 0;
    // One entry per EventAvailable call in flight, by calling thread.
    std::vector<std::thread::id> m_signalling;
    // Signals sent to the attached client and its ProcessEvents calls (outermost only),
    // both counted from attach; they pace the barrier markers.
    std::uint64_t m_signals = 0;
    std::uint64_t m_processCalls = 0;

    // Every prompt delivered since attach; the client keeps raw pointers to them.
    std::vector<std::unique_ptr<ConnectPromptInfo>> m_prompts;
    // Prompts of a detached session, released once no delivery is running any more.
    std::vector<std::unique_ptr<ConnectPromptInfo>> m_retiredPrompts;
    ConnectPromptInfo* m_currentPrompt = nullptr;
    bool m_currentPromptIsDemo = false;

    std::vector<ApiCall> m_calls;
    std::recursive_mutex m_notifyMutex;
    std::map<int, std::shared_ptr<Observer>> m_observers;
    int m_nextObserverId = 1;

    std::string m_profile;
    bool m_demoReportsAttach = false; // the environment's demo: ended by Reset
    std::vector<std::pair<std::wstring, std::wstring>> m_lastStatsValues; // the last report
    // The environment's script; ended by Reset. Touched only by ApplyEnvironment, Reset
    // and the destructor, never under m_mutex (its thread calls into the simulator).
    std::unique_ptr<CSimScript> m_script;
    std::wstring m_demoHost;

    std::mutex m_statsControl;
    std::condition_variable m_statsWake; // used with m_mutex
    std::thread m_statsThread;
    std::uint64_t m_statsGen = 0; // changes at every start and stop
    static constexpr std::chrono::milliseconds DefaultStatsPeriod{500};
    std::chrono::milliseconds m_statsPeriod = DefaultStatsPeriod; // 0: one report
    std::chrono::steady_clock::time_point m_statsStart;
};

// The allocation-failure sweep's host: the plug-in library loaded at run time, as a host
// loads it, driven through either interface, and an operator new that fails the N-th
// allocation made on behalf of the plug-in (every allocation of every thread while armed,
// except the host's own bookkeeping, which runs inside HostSide).
//
// Ownership: the host owns what it creates from the library and hands it back by Dispose;
// the library stays loaded for the process's life. Threads: the host's operations on the
// host thread; the callbacks come on the plug-in's threads and only count (no allocation).
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "tools/quorlin-host/HostCallbacks.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace sweep
{
// The counting allocator. Armed: the N-th counted allocation throws std::bad_alloc (N = 0:
// none fails, the run only counts).
void Arm(long failAt);
void Disarm();
long Counted();
bool Failed(); // the allocation that was to fail has failed

// Allocations inside this scope are the host's own and are neither counted nor failed.
class HostSide
{
public:
    HostSide();
    ~HostSide();
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;
};

// Why a run failed; the run's exit code.
enum Outcome : int
{
    Passed = 0,
    Threw = 10,       // an exception reached the host through a contract call
    LostStop = 11,    // an accepted stop never completed
    NotAtomic = 12,   // a failed Register or Start left the module unable to do it again
    NotUsable = 13,   // after the run, a fresh plug-in could not do a clean lifecycle
    NotAnswered = 14, // the plug-in could not be created once memory was back
};

class CSweepHost final : private IHostSink
{
public:
    // `cInterface`: through CreateCbasedPlugin and the C table; the object interface
    // otherwise.
    explicit CSweepHost(bool cInterface);
    CSweepHost(const CSweepHost&) = delete;
    CSweepHost& operator=(const CSweepHost&) = delete;

    // Loads the library (once per process) and creates a plug-in; false when either failed.
    bool Create();
    bool Created() const { return m_plugin != nullptr || m_table != nullptr; }

    // The contract's calls; each records Threw when an exception reaches the host.
    std::int32_t Register(const char* commandLine);
    std::int32_t Start();
    std::int32_t Stop(std::uint32_t reason); // an accepted stop is counted
    std::int32_t Unregister();
    std::int32_t EventNotification(const char* document);
    bool IsUIEnabled();
    std::int32_t Text(int which, std::string& out); // 0 identity, 1 label, 2 version
    std::int32_t Encrypt(const char* clear, std::string& out);
    std::int32_t Decrypt(const std::string& hex, std::string& out);
    bool Dispose();

    // Register (and Start) once more when the first call failed: a failed call must have
    // left the module as it was. NotAtomic when the second call fails too.
    void RegisterAtomically(const char* commandLine);
    void StartAtomically();
    // Waits (bounded) for every accepted stop's OnStopComplete; LostStop otherwise.
    void WaitForStops(std::chrono::seconds limit = std::chrono::seconds(10));
    // Waits until the worker has done what was queued (the simulator's barrier; bounded).
    static void Settle();
    // The usual end: stop if started, wait, unregister, dispose.
    void TearDown();

    Outcome Result() const { return m_outcome; }
    void Fail(Outcome outcome);
    bool Started() const { return m_started; }

private:
    void OnPluginNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnPluginStopComplete(std::uintptr_t hostContext) override;
    template <typename Call> auto Guard(Call&& call) -> decltype(call());

    CHostCallbacks m_callbacks;
    bool m_cInterface;
    IPresentationPlugin* m_plugin = nullptr;
    PresentationPluginCTable* m_table = nullptr;
    bool m_registered = false;
    bool m_started = false;
    int m_acceptedStops = 0;
    std::atomic<int> m_stopCompletes{0};
    std::atomic<long> m_notices{0};
    Outcome m_outcome = Passed;
};
} // namespace sweep

// The host checker: a checking mode of the module that watches the host and names where it
// breaks the contract. Switched on for every module of the process by the environment
// (QUORLIN_CHECK_HOST=1, read once when the library is loaded) or for one module by the
// command-line word "-checkhost" of its Register. Each breach is logged once per module at
// level W ("Host check, breach \"NAME\": what happened. Instead: what to do (the guide's
// section)"), and Unregister logs a summary ("Host check summary: ..."). The checker
// changes nothing of what the module does.
//
// The module's entry points hold one hook each: a CHostCheckScope at the top of Register,
// Start, Stop, Unregister and EventNotification, HostCheckWatch where Register takes the
// host's callback, and HostCheckDisposed at the end of the destructor. Off, each hook is
// one test of a process-wide flag.
//
// Ownership: the checker's state of a module, with the callback relay it hands the module
// in place of the host's callback, is kept in a process-wide table from Register until
// HostCheckDisposed; modules still in it when the process ends are named as never disposed.
// Threads: every hook may be called on any thread; the checker's own mutex is held only
// while its state changes, never while the host or the module is called.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <atomic>
#include <cstdint>

class CVpnQuorlin;

// [any thread; no lock] The contract calls that the checker watches.
enum class HostCall
{
    Register,
    Start,
    Stop,
    Unregister,
    Event,
};

// [any thread; no lock] True once any module of the process is checked.
extern std::atomic<bool> g_hostCheckOn;

// [any thread; no lock] The flag above, read without ordering.
inline bool HostCheckOn()
{
    return g_hostCheckOn.load(std::memory_order_relaxed);
}

// [any thread; no lock] The time a contract call runs. `reason` is Stop's; `document` is
// EventNotification's.
class CHostCheckScope
{
public:
    // [any thread; no lock] At the top of the entry point, before its lock is taken.
    CHostCheckScope(CVpnQuorlin* module, HostCall call, std::uint32_t reason = 0,
                    const char* document = nullptr)
        : m_on(HostCheckOn())
    {
        if (m_on)
            Enter(module, call, reason, document);
    }
    // [any thread; no lock]
    ~CHostCheckScope()
    {
        if (m_on)
            Leave();
    }
    // [any thread; no lock] Not copyable.
    CHostCheckScope(const CHostCheckScope&) = delete;
    // [any thread; no lock] Not copyable.
    CHostCheckScope& operator=(const CHostCheckScope&) = delete;

private:
    // [any thread; no lock] The checker's mutex only while its state changes.
    static void Enter(CVpnQuorlin* module, HostCall call, std::uint32_t reason,
                      const char* document);
    // [any thread; no lock] As Enter.
    static void Leave();
    // [any thread; no lock] Set once, by the constructor.
    const bool m_on;
};

// [host thread; holds m_lock] Where Register accepts the host: the callback the module is
// to use, which is `callback` itself unless this module is checked (then a relay that
// watches the notices and the stop completion on their way to the host).
IPresentationCB* HostCheckWatch(CVpnQuorlin* module, const char* commandLine,
                                IPresentationCB* callback);

// [host thread; no lock] The last step of the module's destruction.
void HostCheckForget(const CVpnQuorlin* module);
// [host thread; no lock] HostCheckForget when any module is checked.
inline void HostCheckDisposed(const CVpnQuorlin* module)
{
    if (HostCheckOn())
        HostCheckForget(module);
}

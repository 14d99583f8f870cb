// CSimScript: a file of simulator steps that the stand-in plays by itself, for a host that
// does not drive the simulator (any host but the reference host and the tests). The file
// is named by WENDRAL_VPNAPI_SCRIPT: JSON Lines, one simulator step a line (the scenario
// step language's {"vpn": ...} steps), blank lines and lines starting with # skipped. A
// step may wait before it runs:
//   "on": "attach" | "connect" | "banner" | "submit" | "disconnect"
//       for the client's next attach, connect, banner answer, credential submit or
//       disconnect that no earlier step has waited for (counted from the script's start);
//   "after_ms": N (0 to 3,600,000)
//       for N milliseconds (after the "on" event, if both are given).
// The steps run once, in file order: a step due at once on the thread whose call made it
// due (inside the client's call, before the call returns, as a VPN client answers), one
// whose time comes later on a thread of the script's own. A file that cannot
// be read or holds a step that is not a checked simulator step plays nothing; the reason
// is logged at level E with the line's number.
//
// Ownership: owned by the simulator's state (VpnApiSim::Impl); ends with Stop, which the
// simulator calls at Reset (a host that drives the simulator itself takes over) and when
// the process ends.
// Threads: Load and Start on any thread; Stop on any thread but the script's own.
#pragma once

#include "platform/vpnapi/SimulatorSteps.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSimScript
{
public:
    // The events a step can wait for.
    enum class Trigger
    {
        None,
        Attach,
        Connect,
        Banner,
        Submit,
        Disconnect,
    };
    struct Step
    {
        Trigger on = Trigger::None;
        std::chrono::milliseconds after{0};
        SimAction action;
    };

    // Reads the file at `path`. Null, with `error` ("FILE line N: ..."), when it cannot.
    static std::unique_ptr<CSimScript> Load(const std::string& path, std::string& error);
    // Reads the steps of `text` (the file's contents), as Load does.
    static std::unique_ptr<CSimScript> Parse(const std::string& text, const std::string& name,
                                             std::string& error);
    ~CSimScript();
    CSimScript(const CSimScript&) = delete;
    CSimScript& operator=(const CSimScript&) = delete;

    // Watches the simulator's records and plays the steps on `sim`.
    void Start(VpnApiSim& sim);
    // Ends the play; a step being run finishes first. `atExit`: the process is ending and
    // the thread is left to end by itself where waiting is unsafe (Windows).
    void Stop(bool atExit);

private:
    explicit CSimScript(std::vector<Step> steps) : m_steps(std::move(steps)) {}
    void Seen(const std::string& call);
    // Runs the steps that are due, in order, on the calling thread.
    void RunDue();
    // The script's thread: waits for the time of a step that is due later.
    void Wait();

    static constexpr std::size_t TriggerCount = 6;
    const std::vector<Step> m_steps;
    VpnApiSim* m_sim = nullptr;
    int m_observer = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::array<std::size_t, TriggerCount> m_seen{};
    std::array<std::size_t, TriggerCount> m_taken{};
    std::size_t m_next = 0; // the step to run next
    bool m_armed = false;   // m_next has had its event; it runs at m_due
    bool m_running = false; // a thread is in RunDue's loop
    std::chrono::steady_clock::time_point m_due;
    std::thread m_thread;
};

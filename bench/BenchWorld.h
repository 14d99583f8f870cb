// The one started module that the benchmarks share: a CVpnQuorlin registered with a host
// that records only what the figures need, started against the VPN client API simulator
// (no behaviour profile, so nothing happens that a benchmark did not ask for).
//
// Ownership and lifetime: BenchWorld::Get() lives for the whole process; Start before the
// first benchmark that needs the module, Stop after the last one.
//
// Threads: Start, Stop, Settle and SetState on the benchmark's main thread (the "host
// thread"). The host's callbacks come on the worker thread and, for operations that a
// benchmark calls directly on the module, on the calling thread; the host is thread-safe.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "vpn/Quorlin/Quorlin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bench
{
// Counts notices and remembers the last one's size; keeps the texts only while capturing.
// A waiter blocks on the same mutex and condition variable that OnNotice signals, the
// usual way for a host to hand a notice from the worker thread to its own.
class BenchHost : public IPresentationCB
{
public:
    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;

    std::uint64_t NoticeCount() const;
    std::size_t LastNoticeSize() const;
    // Keeps the text of every notice from now until EndCapture.
    void BeginCapture();
    std::vector<std::string> EndCapture();
    // Waits (without limit) until more than `seen` notices have arrived; returns the count.
    std::uint64_t WaitForNoticeAfter(std::uint64_t seen);
    bool WaitForStopComplete(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_notices = 0;
    std::size_t m_lastSize = 0;
    bool m_capture = false;
    std::vector<std::string> m_captured;
    int m_stopCompletes = 0;
};

class BenchWorld
{
public:
    static BenchWorld& Get();

    // Registers and starts the module (log records to standard error are turned off);
    // false with a message on standard error when it cannot. From then on an exit of the
    // process (std::exit included) stops the module before the simulator is destroyed.
    bool Start();
    void Stop();
    bool Started() const { return m_module != nullptr; }

    CVpnQuorlin& Module() { return *m_module; }
    BenchHost& Host() { return m_host; }

    // Waits (bounded) until the worker thread has delivered everything the simulator
    // queued and a few barrier rounds brought no new notice.
    void Settle();
    // The connection state as the VPN client reports it, with the state text; settled.
    void SetState(int state, const std::wstring& text);
    // Empties what the module keeps from one notice for the next, as Start does, so that
    // the next notice is built as the first one after a Start: the module-wide cache of
    // display texts, which Start drops, is dropped here too.
    void EmptyTextCaches();

    // The text of the one notice that `action` makes the module send (empty if it sends
    // none, the last one if several).
    template <class Action> std::string CaptureNotice(Action&& action)
    {
        m_host.BeginCapture();
        action();
        std::vector<std::string> texts = m_host.EndCapture();
        return texts.empty() ? std::string() : texts.back();
    }

private:
    BenchWorld() = default;
    BenchHost m_host;
    std::unique_ptr<CVpnQuorlin> m_module;
};
} // namespace bench

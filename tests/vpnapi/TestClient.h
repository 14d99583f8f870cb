// Test clients of the VPN client API simulator.
//
// TestClient records every callback as one line of text; the test thread pumps it with
// ProcessEvents. WorkerClient adds a worker thread that calls ProcessEvents once for every
// EventAvailable signal, as the module's worker thread does.
#pragma once

#include "platform/runtime/TextConv.h"
#include "platform/vpnapi/ClientIfc.h"
#include "platform/vpnapi/VpnApiSim.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Turns the VPN client's callbacks into plain strings that tests can compare, and supplies the
// threads and waits needed around them. The recorded lines, the signalling thread ids and the last
// prompt share one mutex, because callbacks and test code may run on different threads.
// EventAvailable notes its thread and then calls Signalled, which WorkerClient overrides to wake
// its own thread; that thread runs ProcessEvents, which leads back into the callbacks. A client
// must be detached before its worker stops and its members go away. ObserverGuard stands apart and
// ties a simulator observer to a scope.
inline std::string U8(const std::wstring& text)
{
    return wendral::WideToUtf8(text).value_or("<bad text>");
}

// Waits (bounded) until `done` holds; returns its last answer.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // The end time is fixed once, so time spent inside done counts against the limit too. The
    // limit is checked between polls only, so a blocking done can overrun it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        // Asks once more after the deadline, so a condition that came true at the last moment
        // still counts.
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TestClient : public ClientIfc
{
public:
    ~TestClient() override
    {
        // Detaching here happens while the mutex and the lists still exist; the base destructor
        // runs after they are destroyed. For a WorkerClient this is a second detach.
        if (detachOnDestroy)
            detach();
    }

    // False leaves the detach to ClientIfc's own destructor.
    bool detachOnDestroy = true;

    std::vector<std::string> Events() const
    {
        // Returns a copy made under the lock, so the caller can walk it while further callbacks
        // are being recorded.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::size_t EventCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }
    std::vector<std::thread::id> SignalThreads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signalThreads;
    }
    // Null until the first prompt arrives. The mutex guards the pointer only, not the prompt it
    // points to, and this class does not own that prompt.
    ConnectPromptInfo* LastPrompt() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastPrompt;
    }

    // Hooks, called inside the callback on the delivering thread.
    std::function<void(VPNStats&)> onStats;
    // Runs once LastPrompt already returns this prompt but before its line is recorded. The mutex
    // is not held then, so the hook may call Events or LastPrompt. Set hooks before attaching, as
    // they are read without a lock.
    std::function<void(ConnectPromptInfo&)> onPrompt;

    void StatsCB(VPNStats& stats) override
    {
        // The hook comes first, so once the Stats line shows up in Events the hook has finished.
        if (onStats)
            onStats(stats);
        Add("Stats " + U8(stats.getStatValue(VPNStats::State)));
    }
    void StateCB(int state, int subState, std::wstring text) override
    {
        Add("State " + std::to_string(state) + " " + std::to_string(subState) + " " + U8(text));
    }
    void BannerCB(const std::wstring& banner) override { Add("Banner " + U8(banner)); }
    void PreConnectReminderCB(const std::wstring& reminder) override
    {
        Add("Reminder " + U8(reminder));
    }
    void NoticeCB(const std::wstring& notice, int type, bool sensitive) override
    {
        Add("Notice " + U8(notice) + " " + std::to_string(type) + " " + (sensitive ? "1" : "0"));
    }
    void ExitNoticeCB(const std::wstring& notice, int code) override
    {
        Add("ExitNotice " + U8(notice) + " " + std::to_string(code));
    }
    void ServiceReadyCB() override { Add("ServiceReady"); }
    void UserPromptCB(ConnectPromptInfo& prompt) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastPrompt = &prompt;
        }
        if (onPrompt)
            onPrompt(prompt);
        // The line holds the prompt type, the message and the number of entries, as in "Prompt 0
        // Please enter your username and password. 2".
        Add("Prompt " + std::to_string(prompt.getConnectPromptType()) + " " +
            U8(prompt.getMessage()) + " " + std::to_string(prompt.countPromptEntry()));
    }
    void WMHintCB(int hint, int detail) override
    {
        Add("WMHint " + std::to_string(hint) + " " + std::to_string(detail));
    }
    void DefaultHostCB(const std::wstring& host) override { Add("DefaultHost " + U8(host)); }
    void CertBlockedCB(const std::wstring& server) override { Add("CertBlocked " + U8(server)); }
    void CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                       bool allowImport) override
    {
        // Errors are joined by commas, as in "a,b". An empty list leaves two spaces between the
        // server and the flag.
        std::string list;
        for (const auto& e : errors)
            list += (list.empty() ? "" : ",") + U8(e);
        Add("CertWarning " + U8(server) + " " + list + " " + (allowImport ? "1" : "0"));
    }
    void EventAvailable() override
    {
        {
            // The inner scope frees this mutex before Signalled runs, so an override that takes
            // its own lock never holds both.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_signalThreads.push_back(std::this_thread::get_id());
        }
        Signalled();
    }

protected:
    // Does nothing here, so a plain TestClient gets its events when the test itself calls
    // ProcessEvents.
    virtual void Signalled() {}
    // Takes the mutex itself, and std::mutex is not recursive, so a callback must release it
    // before calling this.
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(line));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::thread::id> m_signalThreads;
    ConnectPromptInfo* m_lastPrompt = nullptr;
};

class WorkerClient : public TestClient
{
public:
    WorkerClient() : m_thread([this] { Run(); }) {}
    ~WorkerClient() override
    {
        // Detach first: no EventAvailable or delivery reaches this object afterwards.
        detach();
        {
            // Setting the flag under the mutex keeps the worker from missing it between testing
            // its condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // The mutex is free again by now; Run has to take it to wake up and see the flag, so
        // joining while holding it would hang.
        m_thread.join();
    }

protected:
    void Signalled() override
    {
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            // A count rather than a flag: three signals during one ProcessEvents call lead to
            // three further calls.
            ++m_pending;
        }
        m_wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        while (true)
        {
            m_wake.wait(lock, [this] { return m_stop || m_pending > 0; });
            // Stopping wins over pending signals, which are then dropped.
            if (m_stop)
                return;
            // One ProcessEvents per signal, as the module's work queue does (the barrier
            // counts on it).
            --m_pending;
            // Released while callbacks run, because a signal raised meanwhile needs this mutex in
            // Signalled and would otherwise block.
            lock.unlock();
            ProcessEvents();
            lock.lock();
        }
    }

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    int m_pending = 0;
    bool m_stop = false;
    // Must stay the last member: the thread starts in the constructor and at once uses the mutex,
    // condition and counters declared above.
    std::thread m_thread;
};

// Removes an observer of the simulator when the scope ends, also on a failed assertion.
class ObserverGuard
{
public:
    explicit ObserverGuard(std::function<void(const ApiCall&)> observer)
        : m_id(VpnApiSim::Instance().AddObserver(std::move(observer)))
    {
    }
    ~ObserverGuard() { Remove(); }
    ObserverGuard(const ObserverGuard&) = delete;
    ObserverGuard& operator=(const ObserverGuard&) = delete;
    void Remove()
    {
        // Zero means there is nothing left to remove, so a test may call Remove early and the
        // destructor then does nothing.
        if (m_id)
            VpnApiSim::Instance().RemoveObserver(m_id);
        m_id = 0;
    }

private:
    int m_id = 0;
};

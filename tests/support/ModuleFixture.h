// The module test fixture: a CVpnQuorlin registered with a recording host, the VPN client
// API simulator and every log record captured.
//
// Threads: the test body runs on the test's thread (the "host thread"); the recording host
// is called on the module's worker thread and, during Start, on the host thread, and is
// thread-safe. Waits are bounded (a few seconds) and never asserted as durations.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "vpn/Quorlin/Quorlin.h"
#include "xmlui/XmlUICtrl.h"
#include "xmlui/XmlUINotice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// A parsed notice, for assertions. Built with XmlUINotice::Parse of the text; copies share
// the parsed document.
class NoticeView
{
public:
    explicit NoticeView(const std::string& text);
    bool Valid() const;
    const std::string& Text() const;
    std::string Type() const;                      // root "type"
    std::string RootAttr(const char* name) const;  // attribute of the root
    std::string PopupAttr(const char* name) const; // attribute of the "popup" child ("" if none)
    bool Has(const char* id) const;                // a control with this id exists
    std::string Attr(const char* id, const char* attr) const; // "" if missing
    bool HasAttr(const char* id, const char* attr) const;
    XmlUICtrl Control(const char* id) const;
    // Element names of the control's children, in document order.
    std::vector<std::string> ChildNames(const char* id) const;
    XmlNode Root() const;

private:
    std::string m_text;
    std::shared_ptr<XmlUINotice> m_doc;
    bool m_valid = false;
};

// One attribute that a control of a notice must carry.
struct ExpectedAttribute
{
    const char* id;
    const char* attribute;
    const char* value;
};

// Expects every attribute of `expected` in `notice`, each failure naming its control.
inline void ExpectAttributes(const NoticeView& notice,
                             std::initializer_list<ExpectedAttribute> expected)
{
    for (const ExpectedAttribute& e : expected)
    {
        EXPECT_EQ(notice.Attr(e.id, e.attribute), e.value) << e.id << " " << e.attribute;
    }
}

// A recording host callback; thread-safe. Records every notice (text and thread), every
// stop completion (thread) and the host context passed back.
class RecordingHost : public IPresentationCB
{
public:
    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;

    // Notices received since the last Take, texts exactly as received.
    std::vector<std::string> TakeNotices();
    std::size_t NoticeCount() const; // every notice since construction
    int StopCompleteCount() const;
    // Waits (bounded) until at least `count` stop completions arrived.
    bool WaitForStopComplete(int count, std::chrono::milliseconds timeout);
    std::vector<std::thread::id> NoticeThreads() const;
    std::vector<std::thread::id> StopCompleteThreads() const;
    // Every host context value received, in order (notices and stop completions).
    std::vector<std::uintptr_t> Contexts() const;

    // Runs inside OnStopComplete, on the caller's thread, before it returns (for tests that
    // need the worker thread to sit inside a callback). Set before the stop.
    void SetStopCompleteHook(std::function<void()> hook);
    // Runs inside OnNotice, on the caller's thread, before the notice is recorded; what it
    // throws leaves OnNotice (for tests of a handler that fails). Null removes it.
    void SetNoticeHook(std::function<void(const char*)> hook);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_pending;
    std::size_t m_noticeCount = 0;
    int m_stopCompletes = 0;
    std::vector<std::thread::id> m_noticeThreads;
    std::vector<std::thread::id> m_stopThreads;
    std::vector<std::uintptr_t> m_contexts;
    std::function<void()> m_stopHook;
    std::function<void(const char*)> m_noticeHook;
};

// The messages of the error records that start with `prefix`.
inline std::vector<std::string> ErrorsStartingWith(const std::vector<LogRecord>& logs,
                                                   const std::string& prefix)
{
    std::vector<std::string> messages;
    for (const LogRecord& record : logs)
    {
        if (record.importance == LOG_ERROR && record.message.compare(0, prefix.size(), prefix) == 0)
        {
            messages.push_back(record.message);
        }
    }
    return messages;
}
// The calls of one operation, in record order.
inline std::vector<ApiCall> CallsNamed(const std::vector<ApiCall>& calls, const std::string& name)
{
    std::vector<ApiCall> found;
    for (const ApiCall& c : calls)
        if (c.name == name)
            found.push_back(c);
    return found;
}

// What a host holds for `attr` of the control `id` once it has applied `notices` in order:
// a notice that sets the attribute replaces what an earlier one set ("" when none sets it).
inline std::string HeldAttr(const std::vector<NoticeView>& notices, const char* id,
                            const char* attr)
{
    std::string held;
    for (const NoticeView& n : notices)
        if (n.HasAttr(id, attr))
            held = n.Attr(id, attr);
    return held;
}

class ModuleFixture : public ::testing::Test
{
protected:
    // The host context the fixture registers with.
    static constexpr std::uintptr_t HostContext = 0x5150u;

    // VpnApiSim::Instance().Reset(); captures every log record (verbose on, standard error
    // off); creates a CVpnQuorlin.
    void SetUp() override;
    // Stop(2) and a bounded wait if still running, Unregister, destroy, sink removed.
    void TearDown() override;

    CVpnQuorlin& Module();
    VpnApiSim& Sim();
    RecordingHost& Host();
    // Destroys the module now (for tests of the destructor); Module() is invalid afterwards.
    void DestroyModule();

    int32_t Register(const std::string& commandLine = "");
    // Register("") first if not registered; then Start; then Settle().
    int32_t Start();
    // Stop, then wait (bounded) for the OnStopComplete that it leads to.
    void StopAndWait(uint32_t reason = 2);
    // Sim().Barrier repeatedly until a round brings no new notice, log record or API call
    // (bounded, a few seconds); returns at once when no client is attached.
    void Settle();
    // EventNotification + Settle.
    int32_t SendEvent(const std::string& xml);

    // Notices received since the last Take (texts exactly as received).
    std::vector<std::string> TakeNotices();
    std::vector<NoticeView> TakeNoticeViews();
    // API calls recorded since the last Take.
    std::vector<ApiCall> TakeCalls();
    // All records since SetUp.
    std::vector<LogRecord> Logs() const;
    bool HasLog(char importance, const std::string& message) const; // exact message
    int CountLog(const std::string& message) const;

    // Encrypt and Decrypt through the module's contract (the module must be started).
    std::string EncryptForHost(const std::string& clear);
    std::string DecryptForHost(const std::string& hex);

    // A started module with state 4 (disconnected) reported, notices and calls taken.
    void StartDisconnected();
    // The client reports `state` (no sub-state); once settled, the notices and calls that
    // the report brought are dropped.
    void PassState(int state, const wchar_t* text);

    // Runs for every log record after it was captured, on the logging thread, while the
    // logger holds its dispatch lock (a hook must not log). Null removes it.
    void SetLogHook(std::function<void(const LogRecord&)> hook);

private:
    RecordingHost m_host;
    std::unique_ptr<CVpnQuorlin> m_module;
    int m_sinkId = 0;
    mutable std::mutex m_logMutex;
    std::vector<LogRecord> m_logs;
    std::function<void(const LogRecord&)> m_logHook; // guarded by m_logMutex
    std::size_t m_callsTaken = 0;
    bool m_registered = false;
};

// ClientIfcImpl: the module's subclass of the VPN client API. It receives the API's
// callbacks and forwards each, unchanged, to one handler of its CVpnQuorlin; only the two
// notice callbacks first write a verbose log line (a sensitive notice as "****").
//
// Ownership and lifetime: created by CVpnQuorlin::Start with the module as owner and
// destroyed by the module (Detach, Unregister or its destructor); it never outlives the
// module. m_owner is not owned.
//
// Threads: EventAvailable may come on any thread and only queues work (queue lock only);
// every other callback comes on the worker thread inside ClientIfc::ProcessEvents (or on
// the host thread during attach). The adapter takes no lock: each handler takes the
// module lock itself. Thread tags as in ThreadTags.h.
//
// Every callback is an entry from the API library and returns into its frames, which no
// exception may cross: what a handler throws is logged (level E, under the callback's name)
// and the callback returns as if the handler had ended.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "platform/vpnapi/ClientIfc.h"

#include <string>
#include <vector>

class CVpnQuorlin;

// [any thread; no lock] Each callback says its own tag below.
class ClientIfcImpl : public ClientIfc
{
public:
    // [host thread; holds m_lock] Made by Start.
    explicit ClientIfcImpl(CVpnQuorlin* owner);
    // [any thread; no lock] Destroyed by the module once detached (outside
    // m_apiObjectLock).
    ~ClientIfcImpl() override;
    // [any thread; no lock] Not copyable.
    ClientIfcImpl(const ClientIfcImpl&) = delete;
    // [any thread; no lock] Not copyable.
    ClientIfcImpl& operator=(const ClientIfcImpl&) = delete;

    // [worker thread; takes m_lock] Passed over while a stop waits
    // (CVpnQuorlin::AcceptsStatsReports).
    void StatsCB(VPNStats& stats) override;
    // [worker thread; takes m_lock]
    void StateCB(int state, int subState, std::wstring stateText) override;
    // [worker thread; takes m_lock]
    void BannerCB(const std::wstring& banner) override;
    // [worker thread; takes m_lock]
    void PreConnectReminderCB(const std::wstring& reminder) override;
    // [worker thread; takes m_lock] Writes a verbose record first (no lock).
    void NoticeCB(const std::wstring& notice, int messageType, bool sensitive) override;
    // [worker thread; takes m_lock] Writes a verbose record first (no lock).
    void ExitNoticeCB(const std::wstring& notice, int returnCode) override;
    // [worker thread; takes m_lock]
    void ServiceReadyCB() override;
    // [worker thread; takes m_lock]
    void UserPromptCB(ConnectPromptInfo& prompt) override;
    // [worker thread; takes m_lock]
    void WMHintCB(int hint, int detail) override;
    // [worker thread; takes m_lock]
    void DefaultHostCB(const std::wstring& host) override;
    // [worker thread; takes m_lock]
    void CertBlockedCB(const std::wstring& server) override;
    // [worker thread; takes m_lock]
    void CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                       bool allowImport) override;
    // [any thread; takes the queue's lock] Allocates nothing and throws nothing.
    void EventAvailable() override;

private:
    // [worker thread; no lock] NoticeCB's verbose record ("****" for a sensitive notice).
    static void LogNotice(const std::wstring& notice, int messageType, bool sensitive);

    // [any thread; no lock] Set by the constructor; not owned.
    CVpnQuorlin* const m_owner;
};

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
// module lock itself.
#pragma once

#include "platform/vpnapi/ClientIfc.h"

#include <string>
#include <vector>

class CVpnQuorlin;

class ClientIfcImpl : public ClientIfc
{
public:
    explicit ClientIfcImpl(CVpnQuorlin* owner);
    ~ClientIfcImpl() override;
    ClientIfcImpl(const ClientIfcImpl&) = delete;
    ClientIfcImpl& operator=(const ClientIfcImpl&) = delete;

    void StatsCB(VPNStats& stats) override;
    void StateCB(int state, int subState, std::wstring stateText) override;
    void BannerCB(const std::wstring& banner) override;
    void PreConnectReminderCB(const std::wstring& reminder) override;
    void NoticeCB(const std::wstring& notice, int messageType, bool sensitive) override;
    void ExitNoticeCB(const std::wstring& notice, int returnCode) override;
    void ServiceReadyCB() override;
    void UserPromptCB(ConnectPromptInfo& prompt) override;
    void WMHintCB(int hint, int detail) override;
    void DefaultHostCB(const std::wstring& host) override;
    void CertBlockedCB(const std::wstring& server) override;
    void CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                       bool allowImport) override;
    void EventAvailable() override;

private:
    CVpnQuorlin* const m_owner; // not owned
};

// ClientIfc: the VPN client API. A client subclasses it, overrides the callbacks and
// attaches; the API then reports through the callbacks.
//
// Threads: EventAvailable may be called on any thread (it only says that callbacks are
// waiting); every other callback is delivered inside ProcessEvents, on the thread that
// calls it (the client's worker thread). The operations may be called from any thread.
//
// In this build every operation is answered by the process-wide simulator (VpnApiSim.h):
// its answers are settable, and every call that changes something or answers the user is
// recorded in order.
//
// Lifetime: detach (also the one in ~ClientIfc) returns only once no EventAvailable call
// and no ProcessEvents of another thread is still running for this client; after it the
// client is never called again. ~ClientIfc runs after the subclass is gone, so a subclass
// that may still be signalled from other threads detaches in its own destructor. Hence
// EventAvailable must only signal (never block on a lock that a detaching thread holds,
// never call an operation), and detach must not be called on one thread while the
// client's ProcessEvents on another waits for it. A detach from inside a callback (on
// the delivering thread) does not wait.
// Binary interface: the callbacks are virtual slots after the destructor, and the
// operations and callbacks pass standard-library types (strings, vectors, shared pointers)
// by value and by reference. That holds only when the library and its client are built by
// the same compiler with the same C++ runtime version and the same allocator (here: MinGW
// GCC, each DLL with its own static copy of that runtime, all allocating from the C
// run-time library's heap). The slot layout of the destructor is therefore left as the
// compiler makes it; a library built by another compiler needs a client built by that
// compiler. No exception may pass in either direction: callbacks must not throw.
#pragma once

#include "platform/vpnapi/VpnApiExport.h"
#include "platform/vpnapi/VpnApiValues.h"
#include "platform/vpnapi/VpnData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VPNAPI_API ClientIfc
{
public:
    ClientIfc();
    ClientIfc(const ClientIfc&) = delete;
    ClientIfc& operator=(const ClientIfc&) = delete;

    // True when attached; `clientType` is a ClientType value. Only one client is attached
    // at a time; a second attach while another client is attached fails.
    bool attach(int clientType, bool requestFullCapabilities, bool suppressAutoConnect);
    void detach();
    // Delivers every callback that is waiting, in order, on the calling thread.
    void ProcessEvents();

    bool isAvailable();
    bool isVPNServiceAvailable();
    bool isConnected(bool checkTunnel = true);
    bool isConnectRequestActive();
    bool isOperatingMode(std::uint32_t mode);
    std::vector<std::wstring> getHostNames();
    std::wstring getDefaultHostName();
    std::wstring getConnectHost();

    bool connect(const std::wstring& host);
    void disconnect(int reason = 0);
    void cancel();
    void UserSubmit();
    bool setNewTunnelGroup(const std::wstring& group);
    void setBannerResponse(bool accept);
    void setPreConnectReminderResponse();
    void setCertBlockedResponse(bool keep);
    void setCertWarningResponse(bool connect, bool importCert);
    bool exportStats(const std::wstring& path);
    void resetStats();
    // A fresh copy of the preference set; empty when none is available.
    std::shared_ptr<PreferenceInfo> getPreferences();
    bool savePreferences(const std::shared_ptr<PreferenceInfo>& info);

    // Callbacks, in slot order after the destructor.
    virtual void StatsCB(VPNStats& stats) = 0;
    virtual void StateCB(int state, int subState, std::wstring stateText) = 0;
    virtual void BannerCB(const std::wstring& banner) = 0;
    virtual void PreConnectReminderCB(const std::wstring& reminder) = 0;
    virtual void NoticeCB(const std::wstring& notice, int messageType, bool sensitive) = 0;
    virtual void ExitNoticeCB(const std::wstring& notice, int returnCode) = 0;
    virtual void ServiceReadyCB() = 0;
    virtual void UserPromptCB(ConnectPromptInfo& prompt) = 0;
    virtual void WMHintCB(int hint, int detail) = 0;
    virtual void DefaultHostCB(const std::wstring& host) = 0;
    virtual void CertBlockedCB(const std::wstring& server) = 0;
    virtual void CertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                               bool allowImport) = 0;
    virtual void EventAvailable() = 0;
    // The API's own; clients do not override it.
    virtual void EventNotificationInternalCB(int code);

protected:
    // Detaches when still attached.
    virtual ~ClientIfc();
};

// ClientIfc's operations: each one is answered by the process-wide simulator.
#include "platform/vpnapi/ClientIfc.h"

#include "platform/vpnapi/VpnApiSimImpl.h"

namespace
{
// Every ClientIfc object reaches the same simulator through here, so the answers do not depend on
// which object is asked.
VpnApiSim::Impl& Sim()
{
    return VpnApiSim::Instance().impl();
}

// Fills in only the name and the arguments; the two empty braces leave the remaining members of
// the record at their empty values.
ApiCall Call(const char* name, std::vector<ApiCall::Arg> args = {})
{
    return ApiCall{name, std::move(args), {}, {}};
}
} // namespace

ClientIfc::ClientIfc() = default;

// The check covers a client that never attached or whose attach failed because another client held
// the place: destroying it must not go on to Detach.
ClientIfc::~ClientIfc()
{
    if (Sim().IsAttachedClient(*this))
        Sim().Detach(*this);
}

bool ClientIfc::attach(int clientType, bool requestFullCapabilities, bool suppressAutoConnect)
{
    return Sim().Attach(*this, clientType, requestFullCapabilities, suppressAutoConnect);
}

void ClientIfc::detach()
{
    Sim().Detach(*this);
}

void ClientIfc::ProcessEvents()
{
    Sim().ProcessEvents(*this);
}

bool ClientIfc::isAvailable()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.available; });
}

bool ClientIfc::isVPNServiceAvailable()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.serviceAvailable; });
}

// The argument is ignored, so both values give the same answer.
bool ClientIfc::isConnected(bool /*checkTunnel*/)
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.connected; });
}

bool ClientIfc::isConnectRequestActive()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.connectRequestActive; });
}

// True when at least one requested bit is set, not all of them: with modes 6, a request for 3
// shares bit 2 and succeeds, a request for 9 shares none and fails. A request for 0 is always
// false.
bool ClientIfc::isOperatingMode(std::uint32_t mode)
{
    return Sim().Read([mode](const VpnApiSim::Impl::Answers& a) { return (a.modes & mode) != 0; });
}

// The lambda returns by value, so the caller gets its own copy of the list and may change it
// freely.
std::vector<std::wstring> ClientIfc::getHostNames()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.hosts; });
}

std::wstring ClientIfc::getDefaultHostName()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.defaultHost; });
}

std::wstring ClientIfc::getConnectHost()
{
    return Sim().Read([](const VpnApiSim::Impl::Answers& a) { return a.connectHost; });
}

bool ClientIfc::connect(const std::wstring& host)
{
    return Sim().Connect(host);
}

void ClientIfc::disconnect(int reason)
{
    Sim().Disconnect(reason);
}

void ClientIfc::cancel()
{
    Sim().Cancel();
}

void ClientIfc::UserSubmit()
{
    Sim().UserSubmit();
}

// Only recorded, with the group as UTF-8; the result is true for any group.
bool ClientIfc::setNewTunnelGroup(const std::wstring& group)
{
    Sim().Record(Call("setNewTunnelGroup", {VpnApiUtf8(group)}));
    return true;
}

void ClientIfc::setBannerResponse(bool accept)
{
    Sim().BannerResponse(accept);
}

void ClientIfc::setPreConnectReminderResponse()
{
    Sim().Record(Call("setPreConnectReminderResponse"));
}

void ClientIfc::setCertBlockedResponse(bool keep)
{
    Sim().Record(Call("setCertBlockedResponse", {keep}));
}

// Both flags are recorded as given, connect first, with no check of how they combine.
void ClientIfc::setCertWarningResponse(bool connect, bool importCert)
{
    Sim().Record(Call("setCertWarningResponse", {connect, importCert}));
}

bool ClientIfc::exportStats(const std::wstring& path)
{
    bool demo = false;
    Sim().Record(Call("exportStats", {VpnApiUtf8(path)}),
                 [&](ApiCall&) { demo = Sim().DemoLocked(); });
    return demo ? Sim().DemoOnExport(path) : true;
}

void ClientIfc::resetStats()
{
    Sim().Record(Call("resetStats"));
}

std::shared_ptr<PreferenceInfo> ClientIfc::getPreferences()
{
    return Sim().GetPreferences();
}

bool ClientIfc::savePreferences(const std::shared_ptr<PreferenceInfo>& info)
{
    return Sim().SavePreferences(info);
}

// The empty body keeps this slot from being pure, so a subclass can be instantiated without
// overriding it.
void ClientIfc::EventNotificationInternalCB(int /*code*/) {}

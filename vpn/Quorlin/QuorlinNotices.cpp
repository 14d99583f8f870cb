// The VPN client's notices and exit notices: message popups, status lines, alerts, quit.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::HandleNoticeCB(const std::wstring& /*notice*/, std::int32_t /*messageType*/,
                                 bool /*sensitive*/)
{
}

void CVpnQuorlin::HandleExitNoticeCB(const std::wstring& /*notice*/, std::int32_t /*returnCode*/) {}

void CVpnQuorlin::CloseEphemeralAlert() {}

void CVpnQuorlin::ShowExitConfirmation(const std::string& /*text*/) {}

void CVpnQuorlin::SendQuitNotice(std::int32_t /*returnCode*/) {}

void CVpnQuorlin::OnMessageEvent(ControlKind /*kind*/, const XmlUIEvent& /*event*/) {}

// Banner, pre-connect reminder and certificate questions.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::HandleBannerCB(const std::wstring& /*banner*/) {}

void CVpnQuorlin::HandlePreConnectReminderCB(const std::wstring& /*reminder*/) {}

void CVpnQuorlin::HandleCertBlockedCB(const std::wstring& /*server*/) {}

void CVpnQuorlin::HandleCertWarningCB(const std::wstring& /*server*/,
                                      std::vector<std::wstring>& /*errors*/, bool /*allowImport*/)
{
}

void CVpnQuorlin::OnQuestionEvent(ControlKind /*kind*/, const XmlUIEvent& /*event*/) {}

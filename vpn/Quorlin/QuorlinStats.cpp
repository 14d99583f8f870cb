// Statistics page: the statistics lists, routes, firewall rules, export and reset.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::HandleStatsCB(VPNStats& /*stats*/) {}

void CVpnQuorlin::AddStatisticsSetup(XmlUINotice& /*notice*/) {}

std::wstring CVpnQuorlin::FormatRouteNote(std::uint16_t /*shown*/, std::uint16_t /*applied*/)
{
    return std::wstring();
}

void CVpnQuorlin::SetExportButtonDisabled(bool /*disabled*/) {}

void CVpnQuorlin::OnStatsEvent(ControlKind /*kind*/, const XmlUIEvent& /*event*/) {}

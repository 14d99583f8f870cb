// Connection state: the tile, the tray state, connect, disconnect and cancel.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::HandleStateCB(std::int32_t /*state*/, std::int32_t /*subState*/,
                                std::wstring /*stateText*/)
{
}

void CVpnQuorlin::HandleDisconnectRequest(std::int32_t /*itemType*/) {}

void CVpnQuorlin::ConnectToHost(const std::wstring& /*host*/) {}

void CVpnQuorlin::SetSubstatus(XmlUINotice& /*notice*/, const std::wstring* /*text*/) {}

void CVpnQuorlin::SetLabelValue(XmlUINotice& /*notice*/, const char* /*id*/,
                                const wchar_t* /*text*/)
{
}

void CVpnQuorlin::SetTileLabel(XmlUINotice& /*notice*/, const wchar_t* /*value*/,
                               const wchar_t* /*tooltip*/)
{
}

void CVpnQuorlin::AddTileSetup(XmlUINotice& /*notice*/) {}

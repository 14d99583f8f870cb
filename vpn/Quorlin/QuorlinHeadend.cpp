// Headend list: the server combobox, its tooltip, the default host and window hints.
#include "vpn/Quorlin/Quorlin.h"

XmlUICtrl CVpnQuorlin::PopulateHeadendCombobox(XmlUINotice& /*notice*/)
{
    return XmlUICtrl();
}

void CVpnQuorlin::UpdateHeadendTooltip(XmlUINotice& /*notice*/, XmlUICtrl& /*combobox*/) {}

void CVpnQuorlin::SetHeadendTooltip(XmlUINotice& /*notice*/, const wchar_t* /*tooltip*/) {}

bool CVpnQuorlin::IsSelectedHostKnown()
{
    return false;
}

void CVpnQuorlin::HandleDefaultHostCB(const std::wstring& /*host*/) {}

void CVpnQuorlin::HandleWMHintCB(std::int32_t /*hint*/, std::int32_t /*detail*/) {}

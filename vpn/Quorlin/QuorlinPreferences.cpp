// The preferences page: built from the VPN client's preferences, greyed out, saved.
#include "vpn/Quorlin/Quorlin.h"

void CVpnQuorlin::RefreshPrefs(XmlUINotice* /*notice*/) {}

void CVpnQuorlin::LoadPreferences(XmlUINotice& /*notice*/,
                                  const std::shared_ptr<PreferenceInfo>& /*info*/)
{
}

void CVpnQuorlin::DisablePreferences(XmlUINotice& /*notice*/,
                                     const std::shared_ptr<PreferenceInfo>& /*info*/)
{
}

void CVpnQuorlin::SavePreferences(const XmlUIEvent& /*event*/,
                                  const std::shared_ptr<PreferenceInfo>& /*info*/)
{
}

void CVpnQuorlin::OnPreferenceEvent(const XmlUIEvent& /*event*/) {}

// Headend list: the server combobox, its tooltip, the default host and window hints.
//
// Worker thread only. HandleDefaultHostCB and HandleWMHintCB take m_lock for their whole
// run; the list helpers rely on their caller's lock. Every refill rebuilds the whole list
// from the API's current host names: the list keeps no state of its own besides
// m_selectedHost and m_selectedHostKnown.
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinPromptFields.h"
#include "vpn/Quorlin/TileIds.h"

#include <string>
#include <vector>

namespace
{
constexpr const char* HintFunction = "CVpnQuorlin::HandleWMHintCB";

// The list's entries: every host the API names, `shown` selected; true when `shown` is one
// of them. Otherwise the shown host is an entry of its own, even when the API lists none.
bool AddHeadendItems(const XmlUICtrl& combobox, const std::vector<std::wstring>& hosts,
                     const std::wstring& shown)
{
    bool known = false;
    for (const std::wstring& name : hosts)
    {
        const XmlNode item = combobox.AppendChild("comboitem");
        item.SetAttribute("label", name);
        // Every equal entry is marked, so a name listed twice shows selected twice.
        if (name == shown)
        {
            item.SetAttribute("selected", true);
            known = true;
        }
    }
    if (!known)
    {
        const XmlNode item = combobox.AppendChild("comboitem");
        item.SetAttribute("label", shown);
        item.SetAttribute("selected", true);
    }
    return known;
}

// The hint that a connection is being made: the tile's controls cannot start another.
void DisableTileControls(XmlUINotice& notice)
{
    notice.GetControl(ControlType::MenuItem, MenuItemId).SetAttribute("disabled", true);
    notice.GetControl(ControlType::Button, ActionButtonId).SetAttribute("disabled", true);
    notice.GetControl(ControlType::ComboBox, HeadendId).SetAttribute("disabled", true);
}
} // namespace

XmlUICtrl CVpnQuorlin::PopulateHeadendCombobox(XmlUINotice& notice)
{
    const std::wstring baseTooltip = UITranslator::Translate(UITranslator::VPNComboboxTooltip);
    SetHeadendTooltip(notice, baseTooltip.c_str());
    XmlUICtrl combobox = notice.GetControl(ControlType::ComboBox, HeadendId);
    combobox.SetAttribute("disabled", false);
    const bool editable =
        !IsOperatingMode(OperatingMode::LockedDown) && IsOperatingMode(OperatingMode::HostEditable);
    combobox.SetAttribute("editable", editable);

    // A host that came from the list and has left it is forgotten; a typed host stays.
    if (!m_selectedHost.empty() && m_selectedHostKnown && !IsSelectedHostKnown())
    {
        m_selectedHost.clear();
    }

    std::wstring shown;
    if (IsOperatingMode(OperatingMode::AutomaticSelection))
    {
        shown = UITranslator::Translate(UITranslator::AutomaticSelection);
        combobox.SetAttribute("disabled", true);
    }
    else if (!m_pendingConnectHost.empty() && m_clientIfc && m_clientIfc->isVPNServiceAvailable())
    {
        shown = m_pendingConnectHost;
    }
    else if (!m_selectedHost.empty())
    {
        shown = m_selectedHost;
    }
    else if (m_clientIfc)
    {
        shown = m_clientIfc->getDefaultHostName();
    }

    m_selectedHostKnown = AddHeadendItems(
        combobox, m_clientIfc ? m_clientIfc->getHostNames() : std::vector<std::wstring>(), shown);

    if (m_vpnState != ConnectionState::Disconnected)
    {
        combobox.SetAttribute("disabled", true);
    }
    m_selectedHost = shown;
    return combobox;
}

void CVpnQuorlin::UpdateHeadendTooltip(XmlUINotice& notice, XmlUICtrl& combobox)
{
    // A disabled list keeps the plain tooltip of the refill.
    if (combobox.GetAttribute("disabled") == "true")
    {
        return;
    }
    const char* key = UITranslator::VPNComboboxTooltip;
    if (combobox.GetAttribute("editable") == "true")
    {
        key = combobox.FirstChild("comboitem").IsNull()
                  ? UITranslator::VPNComboboxEditAndEmptyTooltip
                  : UITranslator::VPNComboboxEditTooltip;
    }
    notice.GetControl(ControlType::ComboBox, HeadendId).SetTranslated("tooltip", key);
}

void CVpnQuorlin::SetHeadendTooltip(XmlUINotice& notice, const wchar_t* tooltip)
{
    if (tooltip == nullptr)
    {
        return;
    }
    notice.GetControl(ControlType::ComboBox, HeadendId).SetAttribute("tooltip", tooltip);
}

bool CVpnQuorlin::IsSelectedHostKnown()
{
    if (!m_clientIfc)
    {
        return false;
    }
    for (const std::wstring& name : m_clientIfc->getHostNames())
    {
        if (name == m_selectedHost)
        {
            return true;
        }
    }
    return false;
}

void CVpnQuorlin::HandleDefaultHostCB(const std::wstring& host)
{
    CLockHolder lock(m_lock);
    m_defaultHost = host;
    m_selectedHost = host;
    m_selectedHostKnown = IsSelectedHostKnown();

    XmlUINotice notice(NoticeType::Update);
    XmlUICtrl combobox = PopulateHeadendCombobox(notice);
    // The list's content changes, its enabled state is the state report's business.
    combobox.RemoveAttribute("disabled");
    UpdateHeadendTooltip(notice, combobox);
    SendXmlNotice(notice);
}

void CVpnQuorlin::HandleWMHintCB(std::int32_t hint, std::int32_t /*detail*/)
{
    CLockHolder lock(m_lock);
    switch (hint)
    {
    case WMHint::Hide:
    case WMHint::Show:
    case WMHint::Quit:
    {
        // The host window is shown or hidden, or the host is asked to quit.
        XmlUINotice notice(hint == WMHint::Quit ? NoticeType::Quit : NoticeType::Update);
        if (hint != WMHint::Quit)
        {
            notice.CreateElement("application").SetAttribute("show", hint == WMHint::Show);
        }
        SendXmlNotice(notice);
        break;
    }
    case WMHint::RefreshHosts:
        // Before the first state report the tile has no look to refresh.
        if (m_vpnState != -1)
        {
            XmlUINotice notice(NoticeType::Update);
            XmlUICtrl combobox = PopulateHeadendCombobox(notice);
            UpdateHeadendTooltip(notice, combobox);
            SendXmlNotice(notice);
        }
        break;
    case WMHint::RefreshPreferences:
        RefreshPrefs(nullptr);
        break;
    case WMHint::ShowConnecting:
        if (m_vpnState == ConnectionState::Disconnected)
        {
            XmlUINotice notice(NoticeType::Update);
            DisableTileControls(notice);
            DisablePreferencesIfHeld(notice);
            notice.SetState(TrayState::Transition);
            SendXmlNotice(notice);
        }
        else
        {
            WENDRAL_LOG(LOG_INFO, HintFunction, QUORLIN_SOURCE, "%s",
                        "SHOWCONNECTING hint received while not in DISCONNECTED state; "
                        "disregarding.");
        }
        break;
    case WMHint::CloseCredentials:
        if (m_credentialDialogOpen)
        {
            ClosePopup(quorlin::CredentialDialog, true);
            EndPrompt(BrowserPopupEnd::Untouched);
        }
        break;
    default:
        WENDRAL_LOG(LOG_ERROR, HintFunction, QUORLIN_SOURCE, "Unexpected hint value %d",
                    static_cast<int>(hint));
        break;
    }
}

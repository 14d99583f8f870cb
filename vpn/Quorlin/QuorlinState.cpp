// Connection state: the tile, the tray state, connect, disconnect and cancel.
//
// Everything here runs on the worker thread: HandleStateCB inside ClientIfc::ProcessEvents,
// HandleDisconnectRequest for the queued disconnect items (and inline from the dispatcher
// in the connecting state), ConnectToHost from the dispatcher and the service-ready
// callback. The two handlers take m_lock for their whole run, API calls included; the
// helpers rely on their caller's lock. AddTileSetup also runs on the host thread inside
// Start, which holds m_lock.
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/TileIds.h"

#include <optional>
#include <string>

namespace
{
// Names the tile's title among the cached display texts.
constexpr char TileTitle = 0;

// The action button shows one text as label and tooltip; a null `focus` leaves the focus
// as the host has it.
void AddActionButton(XmlUINotice& notice, const char* labelKey, bool disabled, const char* focus)
{
    const XmlUICtrl button = notice.GetControl(ControlType::Button, ActionButtonId);
    button.SetTranslated("label", labelKey);
    button.SetTranslated("tooltip", labelKey);
    button.SetAttribute("disabled", disabled);
    if (focus != nullptr)
    {
        button.SetAttribute("focus", focus);
    }
}

// The menu item, like the action button, shows one text as label and tooltip: a screen
// reader announces both.
void AddMenuItem(XmlUINotice& notice, const char* labelKey, bool disabled)
{
    const XmlUICtrl item = notice.GetControl(ControlType::MenuItem, MenuItemId);
    item.SetTranslated("label", labelKey);
    item.SetTranslated("tooltip", labelKey);
    item.SetAttribute("disabled", disabled);
}

void DisableHeadendList(XmlUINotice& notice)
{
    notice.GetControl(ControlType::ComboBox, HeadendId).SetAttribute("disabled", true);
}

// A tile on its way between two states: the action button and the menu item show
// `labelKey` and take no press, the headend list no choice, the tray shows the transition.
void ShowTileInTransition(XmlUINotice& notice, const char* labelKey)
{
    AddActionButton(notice, labelKey, true, nullptr);
    AddMenuItem(notice, labelKey, true);
    DisableHeadendList(notice);
    notice.SetState(TrayState::Transition);
}
} // namespace

bool CVpnQuorlin::IsOperatingMode(std::uint32_t mode)
{
    return m_clientIfc != nullptr && m_clientIfc->isOperatingMode(mode);
}

void CVpnQuorlin::DisablePreferencesIfHeld(XmlUINotice& notice)
{
    if (m_preferenceInfo)
    {
        DisablePreferences(notice, m_preferenceInfo);
    }
}

void CVpnQuorlin::HandleStateCB(std::int32_t state, std::int32_t subState, std::wstring stateText)
{
    CLockHolder lock(m_lock);

    const std::int32_t previousState = m_vpnState;
    const std::int32_t previousDetail = m_vpnStateDetail;
    m_vpnState = state;
    m_vpnStateDetail = subState;

    // States the tile does not show are only remembered, so that the next shown state
    // counts as a change.
    if (state < 0 || state > ConnectionState::Connecting || state == ConnectionState::Unknown ||
        !m_clientIfc)
    {
        return;
    }
    // A stop that waited for the disconnect is queued before anything of the report is
    // built: the notices are cosmetic, and whatever becomes of them (memory, the host's
    // OnNotice) the stop still completes. The worker takes it only after this report, so
    // the host sees the same order.
    if (state == ConnectionState::Disconnected)
        CompleteRequestedStop();

    XmlUINotice notice(NoticeType::Update);
    if (state != previousState || subState != previousDetail)
    {
        notice.GetControl(ControlType::TrayState, "tray_state_string")
            .SetAttribute("value", stateText);
    }
    // Counters can only be reset while a tunnel is up.
    notice.GetControl(ControlType::Button, "stat_reset_btn")
        .SetAttribute("disabled", state != ConnectionState::Connected);

    switch (state)
    {
    case ConnectionState::Initializing:
    case ConnectionState::Disconnecting:
        ShowInitializingOrDisconnecting(notice);
        break;
    case ConnectionState::Connected:
    case ConnectionState::Reconnecting:
    case ConnectionState::Pausing:
    case ConnectionState::Paused:
        ShowTunnelUp(notice, state, subState, stateText, state != previousState);
        break;
    case ConnectionState::Disconnected:
        ShowDisconnected(notice);
        break;
    case ConnectionState::Connecting:
        ShowConnecting(notice);
        break;
    default:
        break;
    }
}

void CVpnQuorlin::ShowInitializingOrDisconnecting(XmlUINotice& notice)
{
    ShowTileInTransition(notice, UITranslator::Connect);
    DisablePreferencesIfHeld(notice);
    SetSubstatus(notice, nullptr);
    SendXmlNotice(notice);
}

void CVpnQuorlin::ShowTunnelUp(XmlUINotice& notice, std::int32_t state, std::int32_t subState,
                               const std::wstring& stateText, bool stateChanged)
{
    // Without the mode the user may see but not press "Disconnect".
    const bool mayDisconnect = IsOperatingMode(OperatingMode::DisconnectAllowed);
    AddActionButton(notice, UITranslator::Disconnect, !mayDisconnect,
                    mayDisconnect ? "true" : "false");
    AddMenuItem(notice, UITranslator::Disconnect, !mayDisconnect);
    if (state == ConnectionState::Connected)
    {
        XmlUICtrl headends = PopulateHeadendCombobox(notice);
        headends.SetAttribute("disabled", true);
        UpdateHeadendTooltip(notice, headends);
        const bool attention = subState == ConnectionSubState::Attention ||
                               subState == ConnectionSubState::AttentionAlt;
        notice.SetState(attention ? TrayState::Attention : TrayState::Good);
        m_prefsLoaded = true;
        RefreshPrefs(&notice);
    }
    else
    {
        DisableHeadendList(notice);
        if (state == ConnectionState::Paused)
        {
            const bool trusted = IsOperatingMode(OperatingMode::TrustedNetwork) &&
                                 !IsOperatingMode(OperatingMode::UntrustedOverride);
            notice.SetState(trusted ? TrayState::Trusted : TrayState::Neutral);
        }
        else
        {
            notice.SetState(TrayState::Transition);
        }
        DisablePreferencesIfHeld(notice);
    }
    SetSubstatus(notice, nullptr);
    SendXmlNotice(notice);

    if (stateChanged && state != ConnectionState::Paused)
    {
        // The connected state names the host only when one is known; the transient
        // states always carry the separator.
        std::wstring text = stateText;
        if (state != ConnectionState::Connected || !m_defaultHost.empty())
        {
            text += L": ";
            text += m_defaultHost;
        }
        if (const std::optional<std::string> utf8 = wendral::WideToUtf8(text))
        {
            ShowNotification(utf8->c_str(), false);
        }
    }
}

void CVpnQuorlin::ShowDisconnected(XmlUINotice& notice)
{
    // The disconnected look lists the menu item before the action button.
    if (m_clientIfc->isConnectRequestActive())
    {
        AddMenuItem(notice, UITranslator::Connect, true);
        AddActionButton(notice, UITranslator::Connect, true, nullptr);
        DisableHeadendList(notice);
        notice.SetState(TrayState::Transition);
        m_prefsLoaded = true;
        RefreshPrefs(&notice);
        DisablePreferencesIfHeld(notice);
        SendXmlNotice(notice);
    }
    else
    {
        AddMenuItem(notice, UITranslator::Connect, false);
        AddActionButton(notice, UITranslator::Connect, false, "true");
        XmlUICtrl headends = PopulateHeadendCombobox(notice);
        UpdateHeadendTooltip(notice, headends);
        const bool trusted = IsOperatingMode(OperatingMode::TrustedNetwork) &&
                             !IsOperatingMode(OperatingMode::UntrustedOverride);
        notice.SetState(trusted ? TrayState::Trusted : TrayState::Neutral);
        SetLabelValue(notice, SubstatusLeftId, L"");
        SetLabelValue(notice, SubstatusRightId, L"");
        CloseDialogsOnDisconnect();
        m_prefsLoaded = true;
        RefreshPrefs(&notice);
        SetSubstatus(notice, nullptr);
        SendXmlNotice(notice);
    }
}

void CVpnQuorlin::ShowConnecting(XmlUINotice& notice)
{
    // While the credential dialog asks, the attempt is answered there, not cancelled
    // from the tile.
    const bool promptShown = m_credentialDialogOpen && m_connectPromptInfo != nullptr;
    if (promptShown)
    {
        AddActionButton(notice, UITranslator::Connect, true, nullptr);
        AddMenuItem(notice, UITranslator::Connect, true);
    }
    else
    {
        AddActionButton(notice, UITranslator::Cancel, false, nullptr);
        AddMenuItem(notice, UITranslator::Cancel, false);
    }
    notice.SetState(TrayState::Transition);
    SendXmlNotice(notice);
    if (m_credentialDialogOpen && m_connectPromptInfo != nullptr)
    {
        XmlUINotice promptNotice(NoticeType::Update);
        EnableDisableUserPrompt(promptNotice, *m_connectPromptInfo, true);
        SendXmlNotice(promptNotice);
    }
}

void CVpnQuorlin::CloseDialogsOnDisconnect()
{
    if (m_credentialDialogOpen)
    {
        ClosePopup("credential_dialog", true);
        m_credentialDialogOpen = false;
    }
    if (m_browserDialogOpen)
    {
        ClosePopup("browser_dialog", true);
        m_browserDialogOpen = false;
    }
    if (m_bannerOpen)
    {
        ClosePopup("banner_popup", true);
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::HandleStateCB", QUORLIN_SOURCE, "%s",
                    "The banner was dismissed (VPN disconnected).");
        if (m_clientIfc)
        {
            m_clientIfc->setBannerResponse(false);
        }
        m_bannerOpen = false;
    }
}

void CVpnQuorlin::CompleteRequestedStop()
{
    if (m_stopRequested)
    {
        InitiateStopProcess();
        m_stopRequested = false;
    }
}

void CVpnQuorlin::HandleDisconnectRequest(std::int32_t itemType)
{
    CLockHolder lock(m_lock);
    if (!m_clientIfc)
    {
        return;
    }

    if (m_vpnState == ConnectionState::Connecting)
    {
        XmlUINotice notice(NoticeType::Update);
        AddActionButton(notice, UITranslator::Cancel, true, nullptr);
        AddMenuItem(notice, UITranslator::Cancel, true);
        notice.SetState(TrayState::Transition);
        SendXmlNotice(notice);
        m_clientIfc->cancel();
        return;
    }
    if (m_vpnState == ConnectionState::Disconnecting)
    {
        return;
    }
    if (m_vpnState == ConnectionState::Disconnected)
    {
        if (!m_stopRequested)
        {
            return;
        }
        // A Stop found the tunnel up, yet the last report says disconnected: either the
        // report of the tunnel coming up is still on its way (the tunnel must go down all the
        // same), or the tunnel has gone down again and its report came first (no report will
        // come to end the stop, so it ends now).
        if (!m_clientIfc->isConnected(true))
        {
            CompleteRequestedStop();
            return;
        }
    }

    XmlUINotice notice(NoticeType::Update);
    ShowTileInTransition(notice, UITranslator::Disconnect);
    DisablePreferencesIfHeld(notice);
    SendXmlNotice(notice);

    // Before logon the tunnel belongs to the logon session: the module steps aside instead
    // of tearing it down.
    if (m_startBeforeLogon)
    {
        InitiateStopProcess();
        return;
    }
    m_clientIfc->disconnect(itemType == DisconnectReason1 ? 1 : 0);
}

void CVpnQuorlin::ConnectToHost(const std::wstring& host)
{
    // A copy: the caller may pass m_selectedHost, which refilling the list rewrites.
    const std::wstring target = host;
    if (m_vpnState != ConnectionState::Disconnected || !m_clientIfc)
    {
        return;
    }

    // Greying the page out forbids rebuilding it until a state report allows it again; a
    // refused connect brings no report, so it gives that permission back itself.
    const bool prefsWereLoaded = m_prefsLoaded;
    {
        XmlUINotice notice(NoticeType::Update);
        ShowTileInTransition(notice, UITranslator::Connect);
        DisablePreferencesIfHeld(notice);
        SendXmlNotice(notice);
    }

    if (m_clientIfc->connect(target + m_connectParam))
    {
        return;
    }

    // Refused: give the controls back, the preferences page as it was before; the API
    // sends no state report for this.
    m_prefsLoaded = prefsWereLoaded;
    XmlUINotice notice(NoticeType::Update);
    AddActionButton(notice, UITranslator::Connect, false, "true");
    AddMenuItem(notice, UITranslator::Connect, false);
    XmlUICtrl headends = PopulateHeadendCombobox(notice);
    headends.SetAttribute("disabled", false);
    UpdateHeadendTooltip(notice, headends);
    notice.SetState(TrayState::Transition);
    RefreshPrefs(&notice);
    SendXmlNotice(notice);
}

void CVpnQuorlin::SetSubstatus(XmlUINotice& notice, const std::wstring* text)
{
    if (text != nullptr)
    {
        // A text that does not convert is not shown, so what is remembered stays as well.
        if (const std::optional<std::string> utf8 = wendral::WideToUtf8(*text))
        {
            m_pendingSubstatus = *utf8;
        }
        SetLabelValue(notice, SubstatusLeftId, L"");
        SetLabelValue(notice, SubstatusRightId, L"");
        SetLabelValue(notice, SubstatusFullId, text->c_str());
        return;
    }
    if (!m_pendingSubstatus.empty())
    {
        m_pendingSubstatus.clear();
        SetLabelValue(notice, SubstatusFullId, L"");
    }
}

void CVpnQuorlin::SetLabelValue(XmlUINotice& notice, const char* id, const wchar_t* text)
{
    if (id == nullptr || text == nullptr)
    {
        return;
    }
    notice.GetControl(ControlType::Label, id).SetAttribute("value", text);
}

void CVpnQuorlin::AddTileSetup(XmlUINotice& notice)
{
    // Every press carries the list's value, so that a connect uses the host the user sees
    // (or typed) at that moment.
    AddButton(notice, ActionButtonId, nullptr, ControlKind::ActionPress, nullptr, HeadendId);
    m_controls.Add(notice.GetControl(ControlType::MenuItem, MenuItemId)
                       .AttachHandler(ControlEvent::OnPress, HeadendId),
                   ControlKind::ActionPress);
    m_controls.Add(notice.GetControl(ControlType::ComboBox, HeadendId)
                       .AttachHandler(ControlEvent::OnSelect, HeadendId),
                   ControlKind::HeadendSelect);

    SetLabelValue(notice, SubstatusLeftId, L"");
    SetLabelValue(notice, SubstatusRightId, L"");
    SetLabelValue(notice, SubstatusFullId, L"");

    const XmlUICtrl tileLabel = notice.GetControl(ControlType::Label, TileLabelId);
    tileLabel.SetTranslated("value", &TileTitle,
                            [](const void*)
                            { return UITranslator::Translate(UITranslator::VPN) + L":"; });
    tileLabel.SetTranslated("tooltip", UITranslator::VPNTileTitleTooltip);

    notice.GetControl(ControlType::ComboBox, HeadendId)
        .SetTranslated("tooltip", UITranslator::VPNComboboxTooltip);
}

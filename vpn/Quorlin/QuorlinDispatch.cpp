// UI event dispatch: OnEventNotify routes the host's events to the module's actions.
//
// An event means what its handler name was registered for in m_controls, not which control
// sent it. OnEventNotify runs on the worker thread only and holds m_lock for its whole run,
// so it is serialised with the API's callbacks and with the host's lifecycle calls. The
// actions of the feature pages live in their own files (OnPromptEvent, OnQuestionEvent,
// OnStatsEvent, OnPreferenceEvent, OnMessageEvent); the tile's own events are handled here.
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/TileIds.h"

#include <optional>
#include <string>

namespace
{
// The host the event reports in the headend list. A value that is not valid UTF-8 reads as
// no value, like a missing control.
std::wstring SubmittedHost(const XmlUIEvent& event)
{
    const std::string value = GetSelectedValue(event.GetControl(HeadendId));
    if (value.empty())
    {
        return std::wstring();
    }
    return wendral::Utf8ToWide(value).value_or(std::wstring());
}
} // namespace

void CVpnQuorlin::OnEventNotify(const std::string& text)
{
    CLockHolder lock(m_lock);

    const XmlUIEvent event(text.c_str());
    if (!event.IsValid())
    {
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                    "VPN Quorlin could not validate an incoming event notification.");
        return;
    }
    if (!m_clientIfc || !m_apiAttached)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                    "VPN Quorlin could not handle incoming event notification when API is not "
                    "attached.");
        return;
    }

    const std::string handlerName = event.GetId();
    const ControlKind kind = m_controls.Lookup(handlerName.c_str());
    switch (kind)
    {
    case ControlKind::ActionPress:
        OnActionPress(event);
        break;
    case ControlKind::HeadendSelect:
        OnHeadendSelect(event);
        break;
    case ControlKind::GroupSelect:
    case ControlKind::PromptCancel:
    case ControlKind::PromptSubmit:
    case ControlKind::PromptEnrollCertificate:
    case ControlKind::BrowserError:
        OnPromptEvent(kind, event);
        break;
    case ControlKind::BannerAccept:
    case ControlKind::BannerDecline:
    case ControlKind::ReminderOk:
    case ControlKind::ReminderClose:
    case ControlKind::CertBlockedSettings:
    case ControlKind::CertBlockedCancel:
    case ControlKind::CertWarningConnect:
    case ControlKind::CertWarningCancel:
        OnQuestionEvent(kind, event);
        break;
    case ControlKind::StatsReset:
    case ControlKind::StatsExport:
    case ControlKind::ExportFileOk:
    case ControlKind::ExportFileCancel:
        OnStatsEvent(kind, event);
        break;
    case ControlKind::PreferenceChange:
        OnPreferenceEvent(event);
        break;
    case ControlKind::ExitConfirm:
    case ControlKind::EphemeralAlertOk:
    case ControlKind::EphemeralAlertClose:
        OnMessageEvent(kind, event);
        break;
    case ControlKind::UnknownControl:
    default:
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                    "Quorlin received an unknown event.");
        break;
    }
}

void CVpnQuorlin::OnActionPress(const XmlUIEvent& event)
{
    switch (m_vpnState)
    {
    case ConnectionState::Connected:
    case ConnectionState::Reconnecting:
    case ConnectionState::Paused:
        // Queued, not inline: the disconnect runs after every item already waiting, so a
        // state report that is already on its way is handled first.
        m_eventQueue.Push(DisconnectReason0);
        break;
    case ConnectionState::Connecting:
        HandleDisconnectRequest(DisconnectReason0);
        break;
    case ConnectionState::Disconnected:
        // An external web sign-on turns the action button into the prompt's Cancel.
        if (m_browserDialogOpen && m_browserPromptFlag)
        {
            OnPromptEvent(ControlKind::PromptCancel, event);
            break;
        }
        m_selectedHost = SubmittedHost(event);
        m_selectedHostKnown = !m_selectedHost.empty() && IsSelectedHostKnown();
        ConnectToHost(m_selectedHost);
        break;
    default:
        // No state reported yet, or one without an action.
        break;
    }
}

void CVpnQuorlin::OnHeadendSelect(const XmlUIEvent& event)
{
    if (m_vpnState != ConnectionState::Disconnected)
    {
        return;
    }
    // An empty selection keeps the host chosen before.
    const std::wstring host = SubmittedHost(event);
    if (!host.empty())
    {
        m_selectedHost = host;
        m_selectedHostKnown = IsSelectedHostKnown();
    }
    ConnectToHost(m_selectedHost);
}

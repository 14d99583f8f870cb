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

// An event that is valid and comes while the API is attached; otherwise logged and false.
bool CanHandle(const XmlUIEvent& event, bool apiAttached)
{
    if (!event.IsValid())
    {
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                    "VPN Quorlin could not validate an incoming event notification.");
        return false;
    }
    if (!apiAttached)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                    "VPN Quorlin could not handle incoming event notification when API is not "
                    "attached.");
        return false;
    }
    return true;
}
} // namespace

void CVpnQuorlin::OnEventNotify(const std::string& text)
{
    CLockHolder lock(m_lock);

    const XmlUIEvent event(text.c_str());
    if (!CanHandle(event, m_clientIfc && m_apiAttached))
    {
        return;
    }

    // Each kind goes to the feature that registered its control (UnknownControl and any
    // kind without a row: logged only); the three handlers of one kind ignore it.
    using Handler = void (*)(CVpnQuorlin&, ControlKind, const XmlUIEvent&);
    const Handler action = [](CVpnQuorlin& m, ControlKind, const XmlUIEvent& e)
    { m.OnActionPress(e); };
    const Handler headend = [](CVpnQuorlin& m, ControlKind, const XmlUIEvent& e)
    { m.OnHeadendSelect(e); };
    const Handler prompt = [](CVpnQuorlin& m, ControlKind k, const XmlUIEvent& e)
    { m.OnPromptEvent(k, e); };
    const Handler question = [](CVpnQuorlin& m, ControlKind k, const XmlUIEvent& e)
    { m.OnQuestionEvent(k, e); };
    const Handler stats = [](CVpnQuorlin& m, ControlKind k, const XmlUIEvent& e)
    { m.OnStatsEvent(k, e); };
    const Handler preference = [](CVpnQuorlin& m, ControlKind, const XmlUIEvent& e)
    { m.OnPreferenceEvent(e); };
    const Handler message = [](CVpnQuorlin& m, ControlKind k, const XmlUIEvent& e)
    { m.OnMessageEvent(k, e); };
    struct Route
    {
        ControlKind kind;
        Handler handler;
    };
    const Route routes[] = {
        {ControlKind::ActionPress, action},          {ControlKind::HeadendSelect, headend},
        {ControlKind::GroupSelect, prompt},          {ControlKind::PromptCancel, prompt},
        {ControlKind::PromptSubmit, prompt},         {ControlKind::PromptEnrollCertificate, prompt},
        {ControlKind::BrowserError, prompt},         {ControlKind::BannerAccept, question},
        {ControlKind::BannerDecline, question},      {ControlKind::ReminderOk, question},
        {ControlKind::ReminderClose, question},      {ControlKind::CertBlockedSettings, question},
        {ControlKind::CertBlockedCancel, question},  {ControlKind::CertWarningConnect, question},
        {ControlKind::CertWarningCancel, question},  {ControlKind::StatsReset, stats},
        {ControlKind::StatsExport, stats},           {ControlKind::ExportFileOk, stats},
        {ControlKind::ExportFileCancel, stats},      {ControlKind::PreferenceChange, preference},
        {ControlKind::ExitConfirm, message},         {ControlKind::EphemeralAlertOk, message},
        {ControlKind::EphemeralAlertClose, message},
    };

    // The handler name lies NUL-terminated in the event.
    const ControlKind kind = m_controls.Lookup(event.GetId().data());
    for (const Route& route : routes)
    {
        if (route.kind == kind)
        {
            route.handler(*this, kind, event);
            return;
        }
    }
    WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::OnEventNotify", QUORLIN_SOURCE, "%s",
                "Quorlin received an unknown event.");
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

// Banner, pre-connect reminder and certificate questions: the VPN client waits for one
// answer to each before the connection goes on.
//
// Worker thread only. The four handlers run inside ClientIfc::ProcessEvents and take m_lock
// for their whole run; OnQuestionEvent runs in the dispatcher, which holds m_lock. Each
// question is a popup whose buttons are registered under the popup's id, so that closing
// the popup (ClosePopup) also forgets its handler names: a second press of an answered
// popup looks up as unknown, and the VPN client gets exactly one answer per popup.
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr const char* DispatchFunction = "CVpnQuorlin::OnEventNotify";

constexpr const char* BannerId = "banner_popup";
constexpr const char* ReminderId = "preconnect_reminder_popup";
constexpr const char* CertWarningId = "cert_warning_popup";
constexpr const char* CertBlockedId = "cert_blocked_popup";
constexpr const char* ImportCheckboxId = "cwarn_import_cert_checkbox";

std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (i != 0)
        {
            joined += L'\n';
        }
        joined += lines[i];
    }
    return joined;
}
} // namespace

void CVpnQuorlin::HandleBannerCB(const std::wstring& banner)
{
    CLockHolder lock(m_lock);

    m_openPopups.insert(BannerId);
    XmlUINotice popup(NoticeType::Popup);
    popup.Current().SetAttribute("id", BannerId).SetAttribute("type", "banner");
    popup.CreateElement("text").SetAttribute("value", banner);

    AddButton(popup, "banner_accept", UITranslator::Accept, ControlKind::BannerAccept, BannerId,
              nullptr);
    AddButton(popup, "banner_disconnect", UITranslator::Disconnect, ControlKind::BannerDecline,
              BannerId, nullptr);

    // The tile declines a banner that is still shown when the tunnel drops.
    m_bannerOpen = true;
    SendXmlNotice(popup);
}

void CVpnQuorlin::HandlePreConnectReminderCB(const std::wstring& reminder)
{
    CLockHolder lock(m_lock);

    // A new reminder replaces a shown one.
    ClosePopup(ReminderId, false);
    m_controls.RemoveParent(ReminderId);

    XmlUINotice popup(NoticeType::Popup);
    popup.Current().SetAttribute("id", ReminderId).SetAttribute("type", "custom_modal");
    popup.CreateElement("title").SetTranslated("value", UITranslator::PopupTitle);
    const XmlNode layout = popup.CreateElement("layout");
    popup.GetControl(ControlType::Label, "preconnect_reminder_header", layout.AppendChild("row"))
        .SetAttribute("value", reminder);

    const XmlNode buttonRow = layout.AppendChild("row");
    AddButton(popup, "preconnect_reminder_ok", UITranslator::OK, ControlKind::ReminderOk,
              ReminderId, nullptr, &buttonRow);
    AddCloseButton(popup, "preconnect_reminder_cancel", ControlKind::ReminderClose, ReminderId);

    m_openPopups.insert(ReminderId);
    SendXmlNotice(popup);
}

void CVpnQuorlin::HandleCertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                                      bool allowImport)
{
    CLockHolder lock(m_lock);

    XmlUINotice popup(NoticeType::Popup);
    const XmlNode element = popup.Current();
    element.SetAttribute("id", CertWarningId).SetAttribute("type", "certWarning");
    element.SetAttribute("server", server);
    element.SetAttribute("certErrors", JoinLines(errors));
    element.SetAttribute("allowImport", allowImport);

    // The checkbox is always sent; whether the host offers it is the host's reading of
    // "allowImport".
    const XmlUICtrl checkbox = popup.GetControl(ControlType::CheckBox, ImportCheckboxId);
    checkbox.SetTranslated("label", UITranslator::CertAlwaysTrust);
    checkbox.SetAttribute("checked", false);

    AddQuestionAnswers(popup, CertWarningId,
                       {"cwarn_connect_btn", UITranslator::ConnectAnyway,
                        ControlKind::CertWarningConnect, ImportCheckboxId},
                       {"cwarn_cancel_btn", UITranslator::CancelConnection,
                        ControlKind::CertWarningCancel, nullptr},
                       "cwarn_close_btn");

    m_openPopups.insert(CertWarningId);
    SendXmlNotice(popup);
}

void CVpnQuorlin::HandleCertBlockedCB(const std::wstring& server)
{
    CLockHolder lock(m_lock);

    XmlUINotice popup(NoticeType::Popup);
    const XmlNode element = popup.Current();
    element.SetAttribute("id", CertBlockedId).SetAttribute("type", "certBlocked");
    element.SetAttribute("server", server);

    AddQuestionAnswers(
        popup, CertBlockedId,
        {"cblocked_change_settings_btn", UITranslator::ChangeSettings,
         ControlKind::CertBlockedSettings, nullptr},
        {"cblocked_cancel_btn", UITranslator::KeepMeSafe, ControlKind::CertBlockedCancel, nullptr},
        "cblocked_close_btn");

    m_openPopups.insert(CertBlockedId);
    SendXmlNotice(popup);
}

void CVpnQuorlin::AddQuestionAnswers(XmlUINotice& popup, const char* popupId,
                                     const QuestionButton& goOn, const QuestionButton& giveUp,
                                     const char* closeId)
{
    AddButton(popup, goOn.id, goOn.labelKey, goOn.kind, popupId, goOn.submitIds);
    AddButton(popup, giveUp.id, giveUp.labelKey, giveUp.kind, popupId, giveUp.submitIds);
    AddCloseButton(popup, closeId, giveUp.kind, popupId);
}

void CVpnQuorlin::AnswerBanner(bool accept)
{
    if (m_bannerOpen)
    {
        ClosePopup(BannerId, true);
        m_bannerOpen = false;
    }
    const char* key = accept ? UITranslator::BannerAccepted : UITranslator::BannerDeclined;
    XmlUINotice update(NoticeType::Update);
    update.CreateElement("log").SetTranslated("messagehistory", key);
    SendXmlNotice(update);
    // The key, not its translation: the log reads the same in every language.
    WENDRAL_LOG(LOG_INFO, DispatchFunction, QUORLIN_SOURCE, "%s", key);
    m_clientIfc->setBannerResponse(accept);
}

void CVpnQuorlin::OnQuestionEvent(ControlKind kind, const XmlUIEvent& event)
{
    // The dispatcher hands events over only while the API is attached.
    if (!m_clientIfc)
    {
        return;
    }
    switch (kind)
    {
    case ControlKind::BannerAccept:
        AnswerBanner(true);
        break;
    case ControlKind::BannerDecline:
        AnswerBanner(false);
        break;
    case ControlKind::ReminderOk:
    case ControlKind::ReminderClose:
        // Both ways out of the reminder mean "go on".
        ClosePopup(ReminderId, true);
        m_clientIfc->setPreConnectReminderResponse();
        break;
    case ControlKind::CertBlockedSettings:
        ClosePopup(CertBlockedId, true);
        m_clientIfc->setCertBlockedResponse(false);
        // Before logon the host has no preferences to open.
        if (!m_startBeforeLogon)
        {
            XmlUINotice update(NoticeType::Update);
            update.CreateElement("application").SetAttribute("showpreferences", true);
            SendXmlNotice(update);
        }
        break;
    case ControlKind::CertBlockedCancel:
        ClosePopup(CertBlockedId, true);
        m_clientIfc->setCertBlockedResponse(false);
        break;
    case ControlKind::CertWarningConnect:
    {
        ClosePopup(CertWarningId, true);
        const bool import =
            event.GetControl(ImportCheckboxId).GetAttributeView("checked") == "true";
        m_clientIfc->setCertWarningResponse(true, import);
        break;
    }
    case ControlKind::CertWarningCancel:
        ClosePopup(CertWarningId, true);
        m_clientIfc->setCertWarningResponse(false, false);
        break;
    default:
        break;
    }
}

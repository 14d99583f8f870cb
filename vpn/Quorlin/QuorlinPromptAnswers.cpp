// Credential prompts: the answers. A submit saves the entries' values into the prompt (each
// read back as its type's row in QuorlinPromptFields.h says) and hands the prompt back; a
// cancel, a group change or an enrolment request hands it back in its own way.
//
// Everything here runs on the worker thread with the module lock held (the event dispatcher
// calls it). The prompt object behind m_connectPromptInfo belongs to the VPN client API and
// stays valid until the module hands it back with UserSubmit or a new prompt arrives.
//
// Secrets: a password comes back from the host only in protected form. It is read from the
// event straight into self-wiping strings, decrypted in place there and handed to the entry
// as a SecureWString; no other copy of the clear text is made.
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinPromptFields.h"
#include "vpn/Quorlin/TileIds.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/SecureString.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace quorlin;

namespace
{
constexpr const char* SaveFunction = "CVpnQuorlin::SaveUserPrompt";
constexpr const char* BlankValueMessage = "Unexpected blank value entry for credential event";

// A control's "value" read into self-wiping wide text, straight from the event: no other
// narrow copy is made. The event's own parse buffer still holds what the host sent (for a
// password, its protected form only).
SecureWString ReadSecureValue(const XmlUICtrl& control)
{
    const SecureString narrow(control.GetAttributeView("value"));
    SecureWString wide;
    wendral::Utf8ToWide(narrow.view(), wide);
    return wide;
}

std::string AnsiForLog(std::wstring_view text)
{
    const std::optional<std::string> ansi = wendral::WideToAnsi(text);
    return ansi ? *ansi : std::string();
}
} // namespace

bool CVpnQuorlin::SaveUserPrompt(const XmlUIEvent& event, ConnectPromptInfo& info)
{
    const std::vector<PromptEntry*> entries = info.getListPromptEntry();
    for (PromptEntry* entry : entries)
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, SaveFunction, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        if (!SavePromptEntry(event, *entry))
        {
            return false;
        }
    }
    return true;
}

bool CVpnQuorlin::SavePromptEntry(const XmlUIEvent& event, PromptEntry& entry)
{
    const PromptFieldType& field = FieldTypeOf(entry.getPromptType());
    if (field.readBack == ReadBack::Nothing)
    {
        return true;
    }
    if (field.readBack == ReadBack::Refuse)
    {
        return false;
    }
    const std::optional<std::string> id = IdOf(entry.getPromptName());
    const XmlUICtrl control = event.GetControl(IdPtr(id));
    if (field.readBack == ReadBack::Selection)
    {
        SecureWString value;
        wendral::Utf8ToWide(GetSelectedValue(control), value);
        if (value.empty())
        {
            WENDRAL_LOG(LOG_WARNING, SaveFunction, QUORLIN_SOURCE, "%s", BlankValueMessage);
            return false;
        }
        entry.setValue(value);
        if (entry.isEntryGroup())
        {
            WENDRAL_LOG(LOG_INFO, SaveFunction, QUORLIN_SOURCE,
                        "User submitted response for host %s and tunnel group: %s",
                        AnsiForLog(m_defaultHost).c_str(), AnsiForLog(value.view()).c_str());
        }
        return true;
    }

    SecureWString value = ReadSecureValue(control);
    const bool isProtected = field.readBack == ReadBack::ProtectedText;
    if (value.empty() && isProtected && !entry.getSecureValue().empty())
    {
        // The box of a password the API holds is sent out empty (the value never goes to
        // the host): left empty, it keeps the held password.
        return true;
    }
    if (value.empty())
    {
        if (entry.isVisible())
        {
            WENDRAL_LOG(LOG_WARNING, SaveFunction, QUORLIN_SOURCE, "%s", BlankValueMessage);
            return false;
        }
        return true;
    }
    if (isProtected)
    {
        // The host returns password values protected; on failure the value stays in its
        // protected form (never clear text elsewhere).
        decryptString(value);
    }
    entry.setValue(value);
    return true;
}

bool CVpnQuorlin::ClosePromptPopups()
{
    if (m_credentialDialogOpen && m_connectPromptInfo != nullptr)
    {
        ClosePopup(CredentialDialog, true);
    }
    const bool browserClosed = m_browserDialogOpen;
    if (m_browserDialogOpen)
    {
        ClosePopup(BrowserDialog, true);
    }
    if ((!m_credentialDialogOpen && !m_browserDialogOpen) || m_connectPromptInfo == nullptr)
    {
        // No prompt to answer. The browser popup is gone all the same, and the tile's
        // button must stop acting as its Cancel.
        if (browserClosed)
        {
            m_browserDialogOpen = false;
            m_browserPromptFlag = false;
        }
        return false;
    }
    return true;
}

void CVpnQuorlin::CancelUserPrompt()
{
    if (m_connectPromptInfo == nullptr && m_shownPromptHandedBack)
    {
        // The popups belong to a prompt already handed back: there is nothing left to
        // cancel, only the popups to close.
        if (m_credentialDialogOpen)
        {
            ClosePopup(CredentialDialog, true);
        }
        if (m_browserDialogOpen)
        {
            ClosePopup(BrowserDialog, true);
        }
        EndPrompt(BrowserPopupEnd::ClosedAndFlag, /*forgetHandedBack=*/true);
        return;
    }
    if (!ClosePromptPopups())
    {
        return;
    }

    if (!IsOperatingMode(OperatingMode::CancelIgnores))
    {
        m_connectPromptInfo->setCanceled(true);
        XmlUINotice notice(NoticeType::Update);
        AddPromptHistory(notice, UITranslator::VPNCredentialsCancelled);
        SendXmlNotice(notice);
        if (m_clientIfc)
        {
            m_clientIfc->UserSubmit();
        }
    }
    else
    {
        // The API keeps the prompt; the user gets the tile back to start over.
        XmlUINotice notice(NoticeType::Update);
        notice.SetState(TrayState::Attention);
        const XmlUICtrl action = notice.GetControl(ControlType::Button, ActionButtonId);
        action.SetAttribute("disabled", false);
        action.SetAttribute("focus", true);
        notice.GetControl(ControlType::MenuItem, MenuItemId).SetAttribute("disabled", false);
        SendXmlNotice(notice);
    }

    EndPrompt(BrowserPopupEnd::ClosedAndFlag);
}

void CVpnQuorlin::EndPrompt(BrowserPopupEnd browser, bool forgetHandedBack)
{
    m_credentialDialogOpen = false;
    if (browser != BrowserPopupEnd::Untouched)
    {
        m_browserDialogOpen = false;
    }
    if (browser == BrowserPopupEnd::ClosedAndFlag)
    {
        m_browserPromptFlag = false;
    }
    m_connectPromptInfo = nullptr;
    if (forgetHandedBack)
    {
        m_shownPromptHandedBack = false;
    }
}

void CVpnQuorlin::OnPromptEvent(ControlKind kind, const XmlUIEvent& event)
{
    if (kind == ControlKind::PromptCancel)
    {
        CancelUserPrompt();
        return;
    }
    using Answer = void (CVpnQuorlin::*)(const XmlUIEvent&);
    const std::pair<ControlKind, Answer> answers[] = {
        {ControlKind::GroupSelect, &CVpnQuorlin::OnGroupSelect},
        {ControlKind::PromptSubmit, &CVpnQuorlin::OnPromptSubmit},
        {ControlKind::PromptEnrollCertificate, &CVpnQuorlin::OnEnrollCertificate},
        {ControlKind::BrowserError, &CVpnQuorlin::OnBrowserError},
    };
    for (const auto& [answerKind, answer] : answers)
    {
        if (answerKind == kind)
        {
            (this->*answer)(event);
            return;
        }
    }
}

void CVpnQuorlin::OnGroupSelect(const XmlUIEvent& event)
{
    if (m_browserDialogOpen)
    {
        ClosePopup(BrowserDialog, true);
        m_browserDialogOpen = false;
    }
    if (!m_credentialDialogOpen || m_connectPromptInfo == nullptr)
    {
        return;
    }
    const std::string group = GetSelectedValue(event.GetControl("group_list"));
    const std::optional<std::wstring> wideGroup = wendral::Utf8ToWide(group);
    if (group.empty() || !wideGroup)
    {
        return;
    }
    // The API answers a new group with a new prompt; until then nothing may be submitted.
    XmlUINotice notice(NoticeType::Update);
    EnableDisableUserPrompt(notice, *m_connectPromptInfo, false);
    SendXmlNotice(notice);
    if (m_clientIfc)
    {
        m_clientIfc->setNewTunnelGroup(*wideGroup);
    }
}

void CVpnQuorlin::OnPromptSubmit(const XmlUIEvent& event)
{
    if (m_credentialDialogOpen && m_connectPromptInfo != nullptr)
    {
        ClosePopup(CredentialDialog, true);
    }
    if (m_browserDialogOpen)
    {
        HideBrowserDialog();
    }
    if ((!m_credentialDialogOpen && !m_browserDialogOpen) || m_connectPromptInfo == nullptr)
    {
        return;
    }
    // A hidden browser's prompt carries its answer in the API already.
    if (m_connectPromptInfo->getConnectPromptType() != ConnectPromptType::BrowserHidden)
    {
        SaveUserPrompt(event, *m_connectPromptInfo);
        XmlUINotice notice(NoticeType::Update);
        AddPromptHistory(notice, UITranslator::VPNCredentialsEntered);
        SendXmlNotice(notice);
    }
    if (m_clientIfc)
    {
        m_clientIfc->UserSubmit();
    }
    EndPrompt(BrowserPopupEnd::Untouched);
}

void CVpnQuorlin::OnEnrollCertificate(const XmlUIEvent& event)
{
    if (!m_credentialDialogOpen || m_connectPromptInfo == nullptr ||
        IsOperatingMode(OperatingMode::CancelIgnores))
    {
        return;
    }
    ClosePopup(CredentialDialog, true);
    m_connectPromptInfo->setUseEnrollmentCA(true);
    SaveUserPrompt(event, *m_connectPromptInfo);
    if (m_clientIfc)
    {
        m_clientIfc->UserSubmit();
    }
    EndPrompt(BrowserPopupEnd::Untouched);
}

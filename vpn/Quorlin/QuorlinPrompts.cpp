// Credential prompts: the prompt's arrival (status line, the credential dialog, group choice
// and enrolment) and the bound on a form's size. The answers are in QuorlinPromptAnswers.cpp,
// web sign-on in QuorlinWebSignOn.cpp; what each entry type becomes is in the table of
// QuorlinPromptFields.h.
//
// Everything here runs on the worker thread with the module lock held (HandleUserPromptCB
// takes it itself; the rest is called by it). The prompt object behind m_connectPromptInfo
// belongs to the VPN client API and stays valid until the module hands it back with
// UserSubmit or a new prompt arrives.
//
// Secrets: the module never writes a password entry's value into a notice.
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinPromptFields.h"
#include "vpn/Quorlin/TileIds.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace quorlin;

namespace
{
constexpr const char* LayoutFunction = "CVpnQuorlin::PopulatePromptLayout";

// What AddPromptFields collects while it walks the entries.
struct PromptLayoutWalk
{
    FieldList fields;
    std::vector<std::string> submitOnEnter;
    std::optional<std::string> groupCombobox;
    const PromptEntry* banner = nullptr;
    bool focusGiven = false;
};

// The state of an entry's controls in the credential popup.
struct FieldState
{
    std::optional<std::string> id;
    bool disabled;
    bool hidden;
};

// A text or password field in the current row.
void AddTextField(XmlUINotice& notice, const XmlNode& row, const PromptEntry* entry,
                  const PromptFieldType& field, const FieldState& state, PromptLayoutWalk& walk)
{
    const XmlUICtrl box = notice.GetControl(field.formControl, IdPtr(state.id), row);
    // A value the API holds for a password is a secret: it never goes to the host in clear.
    // The box starts empty; a blank submit keeps the API's value.
    box.SetAttribute("value", field.showsValue ? entry->getSecureValue().view() : L"");
    box.SetAttribute("disabled", state.disabled);
    box.SetAttribute("hidden", state.hidden);
    box.SetAttribute("maxlength", field.maxLength);
    box.SetAttribute("audible", entry->getPromptLabel());
    if (!walk.focusGiven && !box.IsNull() && entry->getSecureValue().empty())
    {
        box.SetAttribute("focus", true);
        walk.focusGiven = true;
    }
}

// A choice list in the current row; the last one reports its selection.
void AddChoiceField(XmlUINotice& notice, const XmlNode& row, const PromptEntry* entry,
                    const PromptFieldType& field, const FieldState& state, PromptLayoutWalk& walk)
{
    const XmlUICtrl combobox = notice.GetControl(field.formControl, IdPtr(state.id), row);
    combobox.SetAttribute("disabled", state.disabled);
    combobox.SetAttribute("hidden", state.hidden);
    combobox.SetAttribute("editable", false);
    combobox.SetAttribute("audible", entry->getPromptLabel());
    const std::wstring_view current = entry->getSecureValue().view();
    for (const std::wstring& option : entry->getValueOptions())
    {
        const XmlNode item = combobox.AppendChild("comboitem");
        item.SetAttribute("label", option);
        if (std::wstring_view(option) == current)
        {
            item.SetAttribute("selected", true);
        }
    }
    if (state.id)
    {
        walk.groupCombobox = state.id;
    }
}

// The banner is shown below the fields; the last one wins.
void RememberBanner(const PromptEntry* entry, PromptLayoutWalk& walk)
{
    if (walk.banner != nullptr)
    {
        WENDRAL_LOG(LOG_WARNING, LayoutFunction, QUORLIN_SOURCE, "%s",
                    "Unexpected: more than one Banner PromptEntry in ConnectPromptInfo.");
    }
    walk.banner = entry;
}

// One entry of the form: its label row (unless its shape has none) and its control.
void AddPromptField(XmlUINotice& notice, const XmlNode& layout, XmlNode& row,
                    const PromptEntry* entry, PromptLayoutWalk& walk)
{
    const PromptFieldType& field = FieldTypeOf(entry->getPromptType());
    const FieldState state{IdOf(entry->getPromptName()), !entry->isEnabled(), !entry->isVisible()};
    if (field.form != FormShape::Banner && field.form != FormShape::WebSignOn)
    {
        row = layout.AppendChild("row");
        const std::optional<std::string> labelId = LabelIdOf(state.id);
        const XmlUICtrl label = notice.GetControl(ControlType::Label, IdPtr(labelId), row);
        label.SetAttribute("value", entry->getPromptLabel());
        label.SetAttribute("disabled", state.disabled);
        label.SetAttribute("hidden", state.hidden);
    }
    switch (field.form)
    {
    case FormShape::TextField:
        AddTextField(notice, row, entry, field, state, walk);
        break;
    case FormShape::ChoiceField:
        AddChoiceField(notice, row, entry, field, state, walk);
        break;
    case FormShape::Banner:
        RememberBanner(entry, walk);
        break;
    case FormShape::WebSignOn: // its control is in the browser popup
    case FormShape::LabelOnly:
        break;
    }
    if (field.submits)
    {
        walk.fields.Append(state.id);
    }
    if (field.submitsOnEnter && state.id)
    {
        walk.submitOnEnter.push_back(*state.id);
    }
}

// Every entry's row, then the banner below them.
PromptLayoutWalk AddPromptFields(XmlUINotice& notice, const XmlNode& layout,
                                 const ConnectPromptInfo& info, XmlNode row)
{
    PromptLayoutWalk walk;
    for (const PromptEntry* entry : info.getListPromptEntry())
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, LayoutFunction, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        AddPromptField(notice, layout, row, entry, walk);
    }
    if (walk.banner != nullptr)
    {
        row = layout.AppendChild("row");
        const std::optional<std::string> id = IdOf(walk.banner->getPromptName());
        const XmlUICtrl area = notice.GetControl(ControlType::TextArea, IdPtr(id), row);
        area.SetAttribute("disabled", true);
        area.SetAttribute("value", walk.banner->getSecureValue().view());
    }
    return walk;
}

// The bytes of submit lists that the credential popup of `info` would carry: the joined ids
// of its fields, once on each control that carries them.
std::uint64_t SubmitListBytes(const ConnectPromptInfo& info)
{
    std::uint64_t listBytes = 0;
    std::uint64_t carriers = isSubmitButtonSuppressed(info) ? 0 : 1;
    bool groupList = false;
    for (const PromptEntry* entry : info.getListPromptEntry())
    {
        const PromptFieldType& field = FieldTypeOf(entry != nullptr ? entry->getPromptType() : -1);
        if (!field.submits)
        {
            continue;
        }
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        if (!id)
        {
            continue;
        }
        listBytes += id->size() + (listBytes != 0 ? 1 : 0);
        carriers += field.submitsOnEnter ? 1 : 0;
        groupList = groupList || field.form == FormShape::ChoiceField;
    }
    return listBytes * (carriers + (groupList ? 1 : 0));
}
} // namespace

bool isSubmitButtonSuppressed(const ConnectPromptInfo& info)
{
    if (info.countPromptEntry() == 0 && info.hasEnrollmentCA() &&
        info.getAuthenticationError() == AuthenticationError::EnrollOnly)
    {
        return true;
    }
    return info.isAutoSubmit() || info.getConnectPromptType() == ConnectPromptType::BrowserCookie;
}

void CVpnQuorlin::HandleUserPromptCB(ConnectPromptInfo& prompt)
{
    CLockHolder lock(m_lock);
    const int promptType = prompt.getConnectPromptType();
    const bool showsDialog = promptType != ConnectPromptType::StatusOnly ||
                             IsOperatingMode(OperatingMode::CancelIgnores);
    if (showsDialog)
    {
        const std::uint64_t listBytes = SubmitListBytes(prompt);
        if (listBytes > MaxPromptSubmitListBytes)
        {
            RefuseOversizedPrompt(prompt, listBytes);
            return;
        }
    }

    XmlUINotice status(NoticeType::Update);
    XmlUICtrl action = AddPromptStatus(status, prompt);
    if (!showsDialog)
    {
        SendXmlNotice(status);
        m_connectPromptInfo = nullptr;
        return;
    }
    // While a dialog waits for the user the tile must not start anything else.
    action.SetAttribute("disabled", true);
    status.SetState(TrayState::Attention);
    SendXmlNotice(status);

    ReplacePromptPopups(promptType);
    m_connectPromptInfo = &prompt;
    m_shownPromptHandedBack = false;
    {
        XmlUINotice headend(NoticeType::Update);
        XmlUICtrl combobox = PopulateHeadendCombobox(headend);
        combobox.SetAttribute("disabled", true);
        UpdateHeadendTooltip(headend, combobox);
        SendXmlNotice(headend);
    }

    const bool webSignOn = promptType == ConnectPromptType::BrowserHidden ||
                           promptType == ConnectPromptType::BrowserCookie;
    bool hasBrowserEntry = false;
    if (!(webSignOn && hasOnlyBrowserPromptEntry(prompt, hasBrowserEntry)))
    {
        ShowCredentialPopup(prompt);
    }
    if (webSignOn && hasBrowserEntry)
    {
        ShowBrowserPopup(prompt, status, action);
    }
    if (prompt.isAutoSubmit())
    {
        AutoSubmitPrompt(prompt);
    }
}

XmlUICtrl CVpnQuorlin::AddPromptStatus(XmlUINotice& status, const ConnectPromptInfo& prompt)
{
    if (!prompt.getMessage().empty())
    {
        XmlUICtrl statusLabel = status.GetControl(ControlType::Label, StatusId);
        if (const std::optional<std::string> message = wendral::WideToUtf8(prompt.getMessage()))
        {
            // The label may still be marked as carrying a sensitive notice's protected text:
            // the clear text says that it is clear.
            statusLabel.SetAttribute("value", message->c_str());
            statusLabel.SetAttribute("tooltip", message->c_str());
            statusLabel.SetAttribute("sensitive", false);
        }
    }
    XmlUICtrl action = status.GetControl(ControlType::Button, ActionButtonId);
    if (!prompt.getSubmitButtonName().empty())
    {
        action.SetAttribute("label", prompt.getSubmitButtonName());
    }
    // Only a status-only prompt keeps this: every dialog disables the button.
    if (prompt.getActionButtonState() == ActionButtonState::Enabled)
    {
        action.SetAttribute("disabled", false);
    }
    else if (prompt.getActionButtonState() == ActionButtonState::Disabled)
    {
        action.SetAttribute("disabled", true);
    }
    for (const PromptEntry* entry : prompt.getListPromptEntry())
    {
        if (entry != nullptr && entry->getPromptName() == PromptEntry::NetAccess)
        {
            SetSubstatus(status, &entry->getPromptLabel());
            break;
        }
    }
    return action;
}

void CVpnQuorlin::ReplacePromptPopups(int promptType)
{
    // A new prompt replaces the old dialog; an open browser only gives way to a new cookie
    // sign-on (a hidden browser may still be working for the earlier prompt).
    if (m_credentialDialogOpen)
    {
        ClosePopup(CredentialDialog, true);
        m_credentialDialogOpen = false;
    }
    if (m_browserDialogOpen && promptType == ConnectPromptType::BrowserCookie)
    {
        ClosePopup(BrowserDialog, true);
        m_browserDialogOpen = false;
    }
}

void CVpnQuorlin::ShowCredentialPopup(ConnectPromptInfo& prompt)
{
    XmlUINotice popup(NoticeType::Popup);
    popup.Current().SetAttribute("id", CredentialDialog).SetAttribute("type", "custom");
    std::wstring title = UITranslator::Translate(UITranslator::PopupTitle);
    if (!m_defaultHost.empty() && m_clientIfc)
    {
        // Without a host to name the title stays as it is, with no dangling separator.
        const std::wstring host = m_clientIfc->getConnectHost();
        if (!host.empty())
        {
            title += L" | ";
            title += host;
        }
    }
    popup.CreateElement("title").SetAttribute("value", title);
    m_openPopups.insert(CredentialDialog);
    // Handler names of an earlier build of this popup must not outlive it.
    m_controls.RemoveParent(CredentialDialog);
    PopulatePromptLayout(popup, prompt);
    m_credentialDialogOpen = true;
    SendXmlNotice(popup);
}

void CVpnQuorlin::AutoSubmitPrompt(ConnectPromptInfo& prompt)
{
    XmlUINotice disable(NoticeType::Update);
    EnableDisableUserPrompt(disable, prompt, false);
    SendXmlNotice(disable);
    if (m_clientIfc)
    {
        m_clientIfc->UserSubmit();
        // The API may free the prompt from here on. Its popups stay shown, disabled, until
        // they are closed or replaced.
        m_connectPromptInfo = nullptr;
        m_shownPromptHandedBack = true;
    }
}

void CVpnQuorlin::RefuseOversizedPrompt(ConnectPromptInfo& prompt, std::uint64_t listBytes)
{
    // The numbers in KiB, capped so that they fit the format's type on every target.
    const auto kib = [](std::uint64_t bytes)
    { return static_cast<unsigned long>(std::min<std::uint64_t>(bytes / 1024, 0xFFFFFFFFu)); };
    WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::HandleUserPromptCB", QUORLIN_SOURCE,
                "Credential form of %u entries refused: its popup would carry %lu KiB of field "
                "lists, more than %lu KiB. The prompt is cancelled.",
                static_cast<unsigned>(prompt.countPromptEntry()), kib(listBytes),
                kib(MaxPromptSubmitListBytes));

    // The new prompt replaces an earlier one, whose popups go as well.
    if (m_credentialDialogOpen)
    {
        ClosePopup(CredentialDialog, true);
    }
    if (m_browserDialogOpen)
    {
        ClosePopup(BrowserDialog, true);
    }
    EndPrompt(BrowserPopupEnd::ClosedAndFlag, /*forgetHandedBack=*/true);

    XmlUINotice notice(NoticeType::Update);
    const XmlUICtrl status = notice.GetControl(ControlType::Label, StatusId);
    status.SetTranslated("value", UITranslator::VPNCredentialFormTooLarge);
    status.SetTranslated("tooltip", UITranslator::VPNCredentialFormTooLarge);
    status.SetAttribute("sensitive", false);
    AddPromptHistory(notice, UITranslator::VPNCredentialFormTooLarge);
    notice.SetState(TrayState::Error);
    SendXmlNotice(notice);

    prompt.setCanceled(true);
    if (m_clientIfc)
    {
        m_clientIfc->UserSubmit();
    }
}

void CVpnQuorlin::PopulatePromptLayout(XmlUINotice& notice, ConnectPromptInfo& info)
{
    const XmlNode layout = notice.CreateElement("layout");
    const XmlNode headerRow = layout.AppendChild("row");
    notice.GetControl(ControlType::Label, "credential_prompt_header", headerRow)
        .SetAttribute("value", info.getMessage());

    const PromptLayoutWalk walk = AddPromptFields(notice, layout, info, headerRow);
    if (walk.groupCombobox)
    {
        const std::string name = notice.SetHandler(walk.groupCombobox->c_str(),
                                                   ControlEvent::OnSelect, walk.fields.c_str());
        if (!name.empty())
        {
            m_controls.Add(name, ControlKind::GroupSelect, CredentialDialog);
        }
    }
    for (const std::string& id : walk.submitOnEnter)
    {
        const std::string name =
            notice.SetHandler(id.c_str(), ControlEvent::OnPressEnter, walk.fields.c_str());
        if (!name.empty())
        {
            m_controls.Add(name, ControlKind::PromptSubmit, CredentialDialog);
        }
    }
    AddPromptButtons(notice, layout.AppendChild("row"), info, walk.fields.c_str());
    AddCloseButton(notice, "credential_close", ControlKind::PromptCancel, CredentialDialog);
}

void CVpnQuorlin::AddPromptButtons(XmlUINotice& notice, const XmlNode& row,
                                   const ConnectPromptInfo& info, const char* submitIds)
{
    if (info.hasEnrollmentCA())
    {
        AddButton(notice, "credential_cert_btn", UITranslator::GetCertificate,
                  ControlKind::PromptEnrollCertificate, CredentialDialog, nullptr, &row);
    }
    if (!isSubmitButtonSuppressed(info))
    {
        const std::wstring& submitName = info.getSubmitButtonName();
        const bool ownLabel = info.countPromptEntry() != 0 && !submitName.empty() &&
                              submitName != UITranslator::Translate(UITranslator::Connect);
        if (ownLabel)
        {
            notice.GetControl(ControlType::Button, "credential_ok_btn", row)
                .SetAttribute("label", submitName);
        }
        AddButton(notice, "credential_ok_btn", ownLabel ? nullptr : UITranslator::OK,
                  ControlKind::PromptSubmit, CredentialDialog, submitIds, &row);
    }
    AddButton(notice, "credential_cancel_btn",
              IsOperatingMode(OperatingMode::CancelIgnores) ? UITranslator::Ignore
                                                            : UITranslator::Cancel,
              ControlKind::PromptCancel, CredentialDialog, nullptr, &row);
}

void CVpnQuorlin::EnableDisableUserPrompt(XmlUINotice& notice, ConnectPromptInfo& info, bool enable)
{
    const bool disabled = !enable;
    ForEachField(
        info.getListPromptEntry(), LOG_WARNING, "CVpnQuorlin::EnableDisableUserPrompt",
        [&notice, disabled](const PromptEntry& entry, const PromptFieldType& field)
        {
            if (field.form != FormShape::TextField && field.form != FormShape::ChoiceField)
            {
                return;
            }
            const std::optional<std::string> id = IdOf(entry.getPromptName());
            const std::optional<std::string> labelId = LabelIdOf(id);
            notice.GetControl(ControlType::Label, IdPtr(labelId))
                .SetAttribute("disabled", disabled);
            notice.GetControl(field.formControl, IdPtr(id)).SetAttribute("disabled", disabled);
        });
    if (info.hasEnrollmentCA())
    {
        notice.GetControl(ControlType::Button, "credential_cert_btn")
            .SetAttribute("disabled", disabled);
    }
    notice.GetControl(ControlType::Button, "credential_cancel_btn")
        .SetAttribute("disabled", disabled);
    if (!isSubmitButtonSuppressed(info))
    {
        notice.GetControl(ControlType::Button, "credential_ok_btn")
            .SetAttribute("disabled", disabled);
    }
}

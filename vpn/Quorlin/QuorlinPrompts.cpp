// Credential prompts: the credential dialog, group choice, enrolment and web sign-on.
//
// Everything here runs on the worker thread with the module lock held (HandleUserPromptCB
// takes it itself; the rest is called by it or by the event dispatcher). The prompt object
// behind m_connectPromptInfo belongs to the VPN client API and stays valid until the module
// hands it back with UserSubmit or a new prompt arrives.
//
// Secrets: a password comes back from the host only in protected form. It is read from the
// event straight into self-wiping strings, decrypted in place there and handed to the entry
// as a SecureWString; no other copy of the clear text is made. The module never writes a
// password entry's value into a notice.
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/TileIds.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/SecureString.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr const char* CredentialDialog = "credential_dialog";
constexpr const char* BrowserDialog = "browser_dialog";
constexpr const char* NullEntryMessage = "NULL prompt entry pointer in ConnectPromptInfo, skipping";
constexpr const char* BlankValueMessage = "Unexpected blank value entry for credential event";

// The UTF-8 id of an API name; nothing when the name does not convert (the control is then
// left out: a null id gives a null control, on which every operation does nothing).
std::optional<std::string> IdOf(const std::wstring& name)
{
    return wendral::WideToUtf8(name);
}

const char* IdPtr(const std::optional<std::string>& id)
{
    return id ? id->c_str() : nullptr;
}

std::optional<std::string> LabelIdOf(const std::optional<std::string>& id)
{
    if (!id)
    {
        return std::nullopt;
    }
    return *id + "_lbl";
}

// The ids whose values the host returns with a submit: names joined by "," in entry order.
class FieldList
{
public:
    void Append(const std::optional<std::string>& id)
    {
        if (!id)
        {
            return;
        }
        if (!m_text.empty())
        {
            m_text += ',';
        }
        m_text += *id;
    }
    const char* c_str() const { return m_text.c_str(); }

private:
    std::string m_text;
};

// A control's "value" read into self-wiping wide text; the narrow copy that the event hands
// out is wiped on the way. The event's own parse buffer still holds what the host sent
// (for a password, its protected form only).
SecureWString ReadSecureValue(const XmlUICtrl& control)
{
    std::string raw = control.GetAttribute("value");
    const SecureString narrow = SecureString::GetAndClear(raw);
    SecureWString wide;
    wendral::Utf8ToWide(narrow.view(), wide);
    return wide;
}

std::string AnsiForLog(std::wstring_view text)
{
    const std::optional<std::string> ansi = wendral::WideToAnsi(text);
    return ansi ? *ansi : std::string();
}

// The number reported to the API for an error of the embedded browser.
int BrowserErrorCode(const std::string& error)
{
    static const struct
    {
        const char* name;
        int code;
    } Table[] = {{"navigating", BrowserResponseError::Navigating},
                 {"getting_cookie", BrowserResponseError::GettingCookie},
                 {"timeout", BrowserResponseError::Timeout},
                 {"badservercert", BrowserResponseError::BadServerCertificate},
                 {"errorclientcert", BrowserResponseError::ClientCertificate},
                 {"aborted", BrowserResponseError::Aborted}};
    for (const auto& row : Table)
    {
        if (error == row.name)
        {
            return row.code;
        }
    }
    return BrowserResponseError::Other;
}

void AddHistory(XmlUINotice& notice, const char* key)
{
    notice.CreateElement("log").SetTranslated("messagehistory", key);
}

// What PopulatePromptLayout collects while it walks the entries.
struct PromptLayoutWalk
{
    FieldList fields;
    std::vector<std::string> submitOnEnter;
    std::optional<std::string> groupCombobox;
    const PromptEntry* banner = nullptr;
    bool focusGiven = false;
};

// A text or password field in the current row.
void AddTextField(XmlUINotice& notice, const XmlNode& row, const PromptEntry* entry, int type,
                  const std::optional<std::string>& id, bool disabled, bool hidden,
                  PromptLayoutWalk& walk)
{
    const bool password = type == PromptEntryType::Password;
    const XmlUICtrl box = notice.GetControl(
        password ? ControlType::PasswordBox : ControlType::TextBox, IdPtr(id), row);
    if (password)
    {
        // A value the API holds for a password is a secret: it never goes to the
        // host in clear. The box starts empty; a blank submit keeps the API's value.
        box.SetAttribute("value", "");
    }
    else
    {
        box.SetAttribute("value", entry->getSecureValue().view());
    }
    box.SetAttribute("disabled", disabled);
    box.SetAttribute("hidden", hidden);
    box.SetAttribute("maxlength", password ? "40" : "32");
    box.SetAttribute("audible", entry->getPromptLabel());
    walk.fields.Append(id);
    if (!walk.focusGiven && !box.IsNull() && entry->getSecureValue().empty())
    {
        box.SetAttribute("focus", "true");
        walk.focusGiven = true;
    }
    if (id)
    {
        walk.submitOnEnter.push_back(*id);
    }
}

// A choice list in the current row; the last one reports its selection.
void AddChoiceField(XmlUINotice& notice, const XmlNode& row, const PromptEntry* entry,
                    const std::optional<std::string>& id, bool disabled, bool hidden,
                    PromptLayoutWalk& walk)
{
    const XmlUICtrl combobox = notice.GetControl(ControlType::ComboBox, IdPtr(id), row);
    combobox.SetAttribute("disabled", disabled);
    combobox.SetAttribute("hidden", hidden);
    combobox.SetAttribute("editable", "false");
    combobox.SetAttribute("audible", entry->getPromptLabel());
    const std::wstring_view current = entry->getSecureValue().view();
    for (const std::wstring& option : entry->getValueOptions())
    {
        const XmlNode item = combobox.AppendChild("comboitem");
        item.SetAttribute("label", option);
        if (std::wstring_view(option) == current)
        {
            item.SetAttribute("selected", "true");
        }
    }
    if (id)
    {
        walk.groupCombobox = id;
    }
    walk.fields.Append(id);
}

// The banner is shown below the fields; the last one wins.
void RememberBanner(const PromptEntry* entry, const char* function, PromptLayoutWalk& walk)
{
    if (walk.banner != nullptr)
    {
        WENDRAL_LOG(LOG_WARNING, function, QUORLIN_SOURCE, "%s",
                    "Unexpected: more than one Banner PromptEntry in ConnectPromptInfo.");
    }
    walk.banner = entry;
}

// A web sign-on entry has its control in the browser popup: here only its name is submitted.
void AddWebSignOnName(const std::optional<std::string>& id, PromptLayoutWalk& walk)
{
    walk.fields.Append(id);
    if (id)
    {
        walk.submitOnEnter.push_back(*id);
    }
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

    // The status notice: message, action button and the network-access sub-status.
    XmlUINotice status(NoticeType::Update);
    if (!prompt.getMessage().empty())
    {
        XmlUICtrl statusLabel = status.GetControl(ControlType::Label, StatusId);
        if (const std::optional<std::string> message = wendral::WideToUtf8(prompt.getMessage()))
        {
            // The label may still be marked as carrying a sensitive notice's protected text:
            // the clear text says that it is clear.
            statusLabel.SetAttribute("value", message->c_str());
            statusLabel.SetAttribute("tooltip", message->c_str());
            statusLabel.SetAttribute("sensitive", "false");
        }
    }
    XmlUICtrl action = status.GetControl(ControlType::Button, ActionButtonId);
    if (!prompt.getSubmitButtonName().empty())
    {
        action.SetAttribute("label", prompt.getSubmitButtonName());
    }
    // Only a status-only prompt keeps this: every dialog disables the button below.
    if (prompt.getActionButtonState() == ActionButtonState::Enabled)
    {
        action.SetAttribute("disabled", "false");
    }
    else if (prompt.getActionButtonState() == ActionButtonState::Disabled)
    {
        action.SetAttribute("disabled", "true");
    }
    for (const PromptEntry* entry : prompt.getListPromptEntry())
    {
        if (entry != nullptr && entry->getPromptName() == PromptEntry::NetAccess)
        {
            SetSubstatus(status, &entry->getPromptLabel());
            break;
        }
    }

    const bool cancelIgnores = IsOperatingMode(OperatingMode::CancelIgnores);
    if (promptType == ConnectPromptType::StatusOnly && !cancelIgnores)
    {
        SendXmlNotice(status);
        m_connectPromptInfo = nullptr;
        return;
    }

    // While a dialog waits for the user the tile must not start anything else.
    action.SetAttribute("disabled", "true");
    status.SetState(TrayState::Attention);
    SendXmlNotice(status);

    // A new prompt replaces the old dialog; an open browser only gives way to a new
    // cookie sign-on (a hidden browser may still be working for the earlier prompt).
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

    m_connectPromptInfo = &prompt;
    m_shownPromptHandedBack = false;

    {
        XmlUINotice headend(NoticeType::Update);
        XmlUICtrl combobox = PopulateHeadendCombobox(headend);
        combobox.SetAttribute("disabled", "true");
        UpdateHeadendTooltip(headend, combobox);
        SendXmlNotice(headend);
    }

    const bool webSignOn = promptType == ConnectPromptType::BrowserHidden ||
                           promptType == ConnectPromptType::BrowserCookie;
    bool hasBrowserEntry = false;
    bool skipCredentialPopup = false;
    if (webSignOn)
    {
        skipCredentialPopup = hasOnlyBrowserPromptEntry(prompt, hasBrowserEntry);
    }

    if (!skipCredentialPopup)
    {
        XmlUINotice popup(NoticeType::Popup);
        popup.Current().SetAttribute("id", CredentialDialog).SetAttribute("type", "custom");
        std::wstring title = UITranslator::Translate(UITranslator::PopupTitle);
        if (!m_defaultHost.empty() && m_clientIfc)
        {
            title += L" | ";
            title += m_clientIfc->getConnectHost();
        }
        popup.CreateElement("title").SetAttribute("value", title);
        m_openPopups.insert(CredentialDialog);
        // Handler names of an earlier build of this popup must not outlive it.
        m_controls.RemoveParent(CredentialDialog);
        PopulatePromptLayout(popup, prompt);
        m_credentialDialogOpen = true;
        SendXmlNotice(popup);
    }

    if (webSignOn && hasBrowserEntry)
    {
        XmlUINotice browser(NoticeType::Popup);
        const XmlNode popupElement = browser.Current();
        popupElement.SetAttribute("id", BrowserDialog);
        popupElement.SetAttribute("type", "browser_plugin");
        popupElement.SetAttribute("positionrelativeto", CredentialDialog);
        popupElement.SetAttribute("show", promptType == ConnectPromptType::BrowserCookie);
        browser.CreateElement("title").SetTranslated("value", UITranslator::VPNBrowserPopupTitle);
        m_openPopups.insert(BrowserDialog);
        m_controls.RemoveParent(BrowserDialog);
        bool external = false;
        PopulateBrowserPromptLayout(browser, prompt, external);
        if (external)
        {
            // The sign-on runs in a browser outside the host: the tile's button is the only
            // way left to give up, so it becomes a Cancel.
            m_browserPromptFlag = true;
            action.SetAttribute("disabled", "false");
            action.SetTranslated("label", UITranslator::Cancel);
            SendXmlNotice(status);
        }
        else
        {
            m_browserPromptFlag = false;
        }
        m_browserDialogOpen = true;
        SendXmlNotice(browser);
    }

    if (prompt.isAutoSubmit())
    {
        XmlUINotice disable(NoticeType::Update);
        EnableDisableUserPrompt(disable, prompt, false);
        SendXmlNotice(disable);
        if (m_clientIfc)
        {
            m_clientIfc->UserSubmit();
            // The API may free the prompt from here on. Its popups stay shown, disabled,
            // until they are closed or replaced.
            m_connectPromptInfo = nullptr;
            m_shownPromptHandedBack = true;
        }
    }
}

void CVpnQuorlin::PopulatePromptLayout(XmlUINotice& notice, ConnectPromptInfo& info)
{
    static constexpr const char* Function = "CVpnQuorlin::PopulatePromptLayout";

    const XmlNode layout = notice.CreateElement("layout");
    XmlNode row = layout.AppendChild("row");
    notice.GetControl(ControlType::Label, "credential_prompt_header", row)
        .SetAttribute("value", info.getMessage());

    PromptLayoutWalk walk;

    const std::vector<PromptEntry*> entries = info.getListPromptEntry();
    for (const PromptEntry* entry : entries)
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, Function, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        const int type = entry->getPromptType();
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        const bool disabled = !entry->isEnabled();
        const bool hidden = !entry->isVisible();

        if (type != PromptEntryType::Banner && type != PromptEntryType::WebSignOn)
        {
            row = layout.AppendChild("row");
            const std::optional<std::string> labelId = LabelIdOf(id);
            const XmlUICtrl label = notice.GetControl(ControlType::Label, IdPtr(labelId), row);
            label.SetAttribute("value", entry->getPromptLabel());
            label.SetAttribute("disabled", disabled);
            label.SetAttribute("hidden", hidden);
        }

        switch (type)
        {
        case PromptEntryType::Text:
        case PromptEntryType::Password:
            AddTextField(notice, row, entry, type, id, disabled, hidden, walk);
            break;
        case PromptEntryType::Choice:
            AddChoiceField(notice, row, entry, id, disabled, hidden, walk);
            break;
        case PromptEntryType::Banner:
            RememberBanner(entry, Function, walk);
            break;
        case PromptEntryType::WebSignOn:
            AddWebSignOnName(id, walk);
            break;
        default:
            // Label only (4, 5, 6 and anything unknown).
            break;
        }
    }

    if (walk.banner != nullptr)
    {
        row = layout.AppendChild("row");
        const std::optional<std::string> id = IdOf(walk.banner->getPromptName());
        const XmlUICtrl area = notice.GetControl(ControlType::TextArea, IdPtr(id), row);
        area.SetAttribute("disabled", "true");
        area.SetAttribute("value", walk.banner->getSecureValue().view());
    }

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
        // A web sign-on name has no control here: SetHandler finds none and names nothing.
        const std::string name =
            notice.SetHandler(id.c_str(), ControlEvent::OnPressEnter, walk.fields.c_str());
        if (!name.empty())
        {
            m_controls.Add(name, ControlKind::PromptSubmit, CredentialDialog);
        }
    }

    row = layout.AppendChild("row");
    if (info.hasEnrollmentCA())
    {
        const XmlUICtrl cert = notice.GetControl(ControlType::Button, "credential_cert_btn", row);
        cert.SetTranslated("label", UITranslator::GetCertificate);
        m_controls.Add(cert.SetHandler(ControlEvent::OnPress, nullptr),
                       ControlKind::PromptEnrollCertificate, CredentialDialog);
    }
    if (!isSubmitButtonSuppressed(info))
    {
        const XmlUICtrl ok = notice.GetControl(ControlType::Button, "credential_ok_btn", row);
        const std::wstring& submitName = info.getSubmitButtonName();
        if (info.countPromptEntry() != 0 && !submitName.empty() &&
            submitName != UITranslator::Translate(UITranslator::Connect))
        {
            ok.SetAttribute("label", submitName);
        }
        else
        {
            ok.SetTranslated("label", UITranslator::OK);
        }
        m_controls.Add(ok.SetHandler(ControlEvent::OnPress, walk.fields.c_str()),
                       ControlKind::PromptSubmit, CredentialDialog);
    }
    const XmlUICtrl cancel = notice.GetControl(ControlType::Button, "credential_cancel_btn", row);
    cancel.SetTranslated("label", IsOperatingMode(OperatingMode::CancelIgnores)
                                      ? UITranslator::Ignore
                                      : UITranslator::Cancel);
    m_controls.Add(cancel.SetHandler(ControlEvent::OnPress, nullptr), ControlKind::PromptCancel,
                   CredentialDialog);

    const XmlUICtrl close = notice.GetControl(ControlType::CloseButton, "credential_close");
    m_controls.Add(close.SetHandler(ControlEvent::OnClose, nullptr), ControlKind::PromptCancel,
                   CredentialDialog);
}

void CVpnQuorlin::PopulateBrowserPromptLayout(XmlUINotice& notice, ConnectPromptInfo& info,
                                              bool& external)
{
    static constexpr const char* Function = "CVpnQuorlin::PopulateBrowserPromptLayout";

    const int promptType = info.getConnectPromptType();
    if (promptType != ConnectPromptType::BrowserCookie &&
        promptType != ConnectPromptType::BrowserHidden)
    {
        WENDRAL_LOG(LOG_ERROR, Function, QUORLIN_SOURCE, "%s", "Invalid connect prompt type");
        return;
    }

    std::optional<std::string> browserName;
    FieldList fields;
    const std::vector<PromptEntry*> entries = info.getListPromptEntry();
    for (const PromptEntry* entry : entries)
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, Function, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        // Only a web sign-on entry that comes last may hand the sign-on to an outside
        // browser: any entry after it needs the dialog.
        external = false;
        const int type = entry->getPromptType();
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        switch (type)
        {
        case PromptEntryType::Text:
        case PromptEntryType::Password:
        case PromptEntryType::Choice:
            fields.Append(id);
            break;
        case PromptEntryType::WebSignOn:
        {
            browserName = id;
            const PromptEntryBase::SingleAttributes& sso = entry->getSingleAttributes();
            external = sso.externalBrowser;
            const XmlUICtrl web = notice.GetControl(ControlType::WebBrowser, IdPtr(id));
            web.SetAttribute("start_url", sso.startUrl);
            web.SetAttribute("final_url", sso.finalUrl);
            std::wstring ignored;
            for (const std::wstring& fqdn : sso.ignoredFqdns)
            {
                if (!ignored.empty())
                {
                    ignored += L',';
                }
                ignored += fqdn;
            }
            web.SetAttribute("client_cert_req_ignored_fqdns", ignored);
            web.SetAttribute("focus", "true");
            web.SetAttribute("is_external", sso.externalBrowser);
            if (promptType == ConnectPromptType::BrowserCookie)
            {
                web.SetAttribute("cookie_name", sso.cookieName);
                web.SetAttribute("error_cookie_name", sso.errorCookieName);
                web.SetAttribute("operation", "browse_for_cookie");
            }
            else
            {
                web.SetAttribute("operation", "browse");
                web.SetAttribute("operation_timeout", std::to_string(sso.timeout).c_str());
            }
            if (!sso.userAgent.empty())
            {
                web.SetAttribute("user_agent", sso.userAgent);
            }
            if (id)
            {
                const std::string name = web.SetHandler(ControlEvent::OnError, id->c_str());
                if (!web.IsNull())
                {
                    m_controls.Add(name, ControlKind::BrowserError, BrowserDialog);
                }
            }
            fields.Append(id);
            break;
        }
        default:
            break;
        }
    }

    if (browserName)
    {
        const std::string name =
            notice.SetHandler(browserName->c_str(), ControlEvent::OnPress, fields.c_str());
        if (!name.empty())
        {
            m_controls.Add(name, ControlKind::PromptSubmit, BrowserDialog);
        }
    }

    const XmlUICtrl close = notice.GetControl(ControlType::CloseButton, "browser_close_btn");
    m_controls.Add(close.SetHandler(ControlEvent::OnClose, nullptr), ControlKind::PromptCancel,
                   BrowserDialog);
}

bool CVpnQuorlin::hasOnlyBrowserPromptEntry(ConnectPromptInfo& info, bool& hasBrowserEntry)
{
    hasBrowserEntry = false;
    bool hasCredentialField = false;
    for (const PromptEntry* entry : info.getListPromptEntry())
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::hasOnlyBrowserPromptEntry", QUORLIN_SOURCE, "%s",
                        NullEntryMessage);
            continue;
        }
        switch (entry->getPromptType())
        {
        case PromptEntryType::Text:
        case PromptEntryType::Password:
        case PromptEntryType::Choice:
            hasCredentialField = true;
            break;
        case PromptEntryType::WebSignOn:
            hasBrowserEntry = true;
            break;
        default:
            break;
        }
    }
    return hasBrowserEntry && !hasCredentialField;
}

void CVpnQuorlin::EnableDisableUserPrompt(XmlUINotice& notice, ConnectPromptInfo& info, bool enable)
{
    const bool disabled = !enable;
    for (const PromptEntry* entry : info.getListPromptEntry())
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, "CVpnQuorlin::EnableDisableUserPrompt", QUORLIN_SOURCE, "%s",
                        NullEntryMessage);
            continue;
        }
        ControlType inputType = ControlType::NoControl;
        switch (entry->getPromptType())
        {
        case PromptEntryType::Text:
            inputType = ControlType::TextBox;
            break;
        case PromptEntryType::Password:
            inputType = ControlType::PasswordBox;
            break;
        case PromptEntryType::Choice:
            inputType = ControlType::ComboBox;
            break;
        default:
            continue;
        }
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        const std::optional<std::string> labelId = LabelIdOf(id);
        notice.GetControl(ControlType::Label, IdPtr(labelId)).SetAttribute("disabled", disabled);
        notice.GetControl(inputType, IdPtr(id)).SetAttribute("disabled", disabled);
    }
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

bool CVpnQuorlin::SaveUserPrompt(const XmlUIEvent& event, ConnectPromptInfo& info)
{
    static constexpr const char* Function = "CVpnQuorlin::SaveUserPrompt";

    const std::vector<PromptEntry*> entries = info.getListPromptEntry();
    for (PromptEntry* entry : entries)
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, Function, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        const int type = entry->getPromptType();
        if (type == PromptEntryType::Banner || type == PromptEntryType::Label)
        {
            continue;
        }
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        const XmlUICtrl control = event.GetControl(IdPtr(id));

        if (type == PromptEntryType::Text || type == PromptEntryType::Password ||
            type == PromptEntryType::WebSignOn)
        {
            SecureWString value = ReadSecureValue(control);
            if (value.empty() && type == PromptEntryType::Password &&
                !entry->getSecureValue().empty())
            {
                // The box of a password the API holds is sent out empty (the value never
                // goes to the host): left empty, it keeps the held password.
                continue;
            }
            if (value.empty())
            {
                if (entry->isVisible())
                {
                    WENDRAL_LOG(LOG_WARNING, Function, QUORLIN_SOURCE, "%s", BlankValueMessage);
                    return false;
                }
                continue;
            }
            if (type == PromptEntryType::Password)
            {
                // The host returns password values protected; on failure the value stays
                // in its protected form (never clear text elsewhere).
                decryptString(value);
            }
            entry->setValue(value);
            continue;
        }

        if (type == PromptEntryType::Choice)
        {
            SecureWString value;
            wendral::Utf8ToWide(GetSelectedValue(control), value);
            if (value.empty())
            {
                WENDRAL_LOG(LOG_WARNING, Function, QUORLIN_SOURCE, "%s", BlankValueMessage);
                return false;
            }
            entry->setValue(value);
            if (entry->isEntryGroup())
            {
                WENDRAL_LOG(LOG_INFO, Function, QUORLIN_SOURCE,
                            "User submitted response for host %s and tunnel group: %s",
                            AnsiForLog(m_defaultHost).c_str(), AnsiForLog(value.view()).c_str());
            }
            continue;
        }

        // 5, 6 and types this module does not know: nothing it could save.
        return false;
    }
    return true;
}

void CVpnQuorlin::HideBrowserDialog()
{
    XmlUINotice notice(NoticeType::Popup);
    notice.Current().SetAttribute("id", BrowserDialog).SetAttribute("show", "false");
    SendXmlNotice(notice);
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
        AddHistory(notice, UITranslator::VPNCredentialsCancelled);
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
        action.SetAttribute("disabled", "false");
        action.SetAttribute("focus", "true");
        notice.GetControl(ControlType::MenuItem, MenuItemId).SetAttribute("disabled", "false");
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
    switch (kind)
    {
    case ControlKind::GroupSelect:
        OnGroupSelect(event);
        return;
    case ControlKind::PromptCancel:
        CancelUserPrompt();
        return;
    case ControlKind::PromptSubmit:
        OnPromptSubmit(event);
        return;
    case ControlKind::PromptEnrollCertificate:
        OnEnrollCertificate(event);
        return;
    case ControlKind::BrowserError:
        OnBrowserError(event);
        return;
    default:
        return;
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
        AddHistory(notice, UITranslator::VPNCredentialsEntered);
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

void CVpnQuorlin::OnBrowserError(const XmlUIEvent& event)
{
    if (!ClosePromptPopups())
    {
        return;
    }
    const std::string error = event.Root().FirstChild("webbrowser").GetAttribute("error");
    m_connectPromptInfo->setResponseError(BrowserErrorCode(error));
    if (m_clientIfc)
    {
        m_clientIfc->UserSubmit();
    }
    EndPrompt(BrowserPopupEnd::Closed);
}

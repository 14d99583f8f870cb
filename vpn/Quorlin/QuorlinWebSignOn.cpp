// Web sign-on: the browser popup of a prompt with a web sign-on entry, embedded in the host
// or handed to a browser outside it, and the browser's errors.
//
// Everything here runs on the worker thread with the module lock held (HandleUserPromptCB
// or the event dispatcher). A hidden browser (ConnectPromptType::BrowserHidden) may still be
// working for an earlier prompt, so only a new cookie sign-on replaces an open browser popup.
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinPromptFields.h"

#include "platform/runtime/CAppLog.h"
#include "platform/runtime/UITranslator.h"

#include <optional>
#include <string>
#include <vector>

using namespace quorlin;

namespace
{
constexpr const char* BrowserFunction = "CVpnQuorlin::PopulateBrowserPromptLayout";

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

std::wstring JoinFqdns(const std::vector<std::wstring>& fqdns)
{
    std::wstring joined;
    for (const std::wstring& fqdn : fqdns)
    {
        if (!joined.empty())
        {
            joined += L',';
        }
        joined += fqdn;
    }
    return joined;
}

// The web browser control of a web sign-on entry, with what the browser needs to sign on.
XmlUICtrl AddWebBrowser(XmlUINotice& notice, const PromptEntry* entry, int promptType,
                        const std::optional<std::string>& id)
{
    const PromptEntryBase::SingleAttributes& sso = entry->getSingleAttributes();
    const XmlUICtrl web =
        notice.GetControl(FieldTypeOf(PromptEntryType::WebSignOn).formControl, IdPtr(id));
    web.SetAttribute("start_url", sso.startUrl);
    web.SetAttribute("final_url", sso.finalUrl);
    web.SetAttribute("client_cert_req_ignored_fqdns", JoinFqdns(sso.ignoredFqdns));
    web.SetAttribute("focus", true);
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
    return web;
}
} // namespace

void CVpnQuorlin::ShowBrowserPopup(ConnectPromptInfo& prompt, XmlUINotice& status,
                                   XmlUICtrl& action)
{
    XmlUINotice browser(NoticeType::Popup);
    const XmlNode popupElement = browser.Current();
    popupElement.SetAttribute("id", BrowserDialog);
    popupElement.SetAttribute("type", "browser_plugin");
    popupElement.SetAttribute("positionrelativeto", CredentialDialog);
    popupElement.SetAttribute("show",
                              prompt.getConnectPromptType() == ConnectPromptType::BrowserCookie);
    browser.CreateElement("title").SetTranslated("value", UITranslator::VPNBrowserPopupTitle);
    m_openPopups.insert(BrowserDialog);
    m_controls.RemoveParent(BrowserDialog);
    bool external = false;
    PopulateBrowserPromptLayout(browser, prompt, external);
    if (external)
    {
        // The sign-on runs in a browser outside the host: the tile's button is the only way
        // left to give up, so it becomes a Cancel.
        m_browserPromptFlag = true;
        action.SetAttribute("disabled", false);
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

void CVpnQuorlin::PopulateBrowserPromptLayout(XmlUINotice& notice, ConnectPromptInfo& info,
                                              bool& external)
{
    const int promptType = info.getConnectPromptType();
    if (promptType != ConnectPromptType::BrowserCookie &&
        promptType != ConnectPromptType::BrowserHidden)
    {
        WENDRAL_LOG(LOG_ERROR, BrowserFunction, QUORLIN_SOURCE, "%s",
                    "Invalid connect prompt type");
        return;
    }

    std::optional<std::string> browserName;
    FieldList fields;
    for (const PromptEntry* entry : info.getListPromptEntry())
    {
        if (entry == nullptr)
        {
            WENDRAL_LOG(LOG_WARNING, BrowserFunction, QUORLIN_SOURCE, "%s", NullEntryMessage);
            continue;
        }
        // Only a web sign-on entry that comes last may hand the sign-on to an outside
        // browser: any entry after it needs the dialog.
        external = false;
        const PromptFieldType& field = FieldTypeOf(entry->getPromptType());
        const std::optional<std::string> id = IdOf(entry->getPromptName());
        if (field.form == FormShape::WebSignOn)
        {
            browserName = id;
            external = entry->getSingleAttributes().externalBrowser;
            const XmlUICtrl web = AddWebBrowser(notice, entry, promptType, id);
            if (id && !web.IsNull())
            {
                m_controls.Add(web.AttachHandler(ControlEvent::OnError, id->c_str()),
                               ControlKind::BrowserError, BrowserDialog);
            }
        }
        if (field.submits)
        {
            fields.Append(id);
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
    AddCloseButton(notice, "browser_close_btn", ControlKind::PromptCancel, BrowserDialog);
}

bool CVpnQuorlin::hasOnlyBrowserPromptEntry(ConnectPromptInfo& info, bool& hasBrowserEntry)
{
    hasBrowserEntry = false;
    bool hasCredentialField = false;
    ForEachField(info.getListPromptEntry(), LOG_ERROR, "CVpnQuorlin::hasOnlyBrowserPromptEntry",
                 [&](const PromptEntry&, const PromptFieldType& field)
                 {
                     hasCredentialField = hasCredentialField || field.needsCredential;
                     hasBrowserEntry = hasBrowserEntry || field.form == FormShape::WebSignOn;
                 });
    return hasBrowserEntry && !hasCredentialField;
}

void CVpnQuorlin::HideBrowserDialog()
{
    XmlUINotice notice(NoticeType::Popup);
    notice.Current().SetAttribute("id", BrowserDialog).SetAttribute("show", false);
    SendXmlNotice(notice);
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

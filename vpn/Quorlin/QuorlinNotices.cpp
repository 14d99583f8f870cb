// The VPN client's notices and exit notices: message popups, status lines, notifications,
// the short-lived alert, the web-page request, the exit confirmation and the "quit" notice,
// and the answers to the alert and to the confirmation.
//
// Worker thread only. HandleNoticeCB and HandleExitNoticeCB run inside
// ClientIfc::ProcessEvents and take m_lock for their whole run; the other operations rely on
// their caller's lock (these handlers, or the dispatcher for OnMessageEvent).
//
// Sensitive notices: what such a notice shows is the protected form of its text (the hex
// text that the host turns back into the clear text with Decrypt), marked "sensitive" =
// "true". The clear text lives only in the API's string and in self-wiping strings; it is
// written neither into a notice nor into the log.
//
// Message popups, notifications and the web-page request are fire-and-forget: the host
// closes them. The short-lived alert and the exit confirmation are tracked in m_openPopups
// until they are answered, replaced or closed.
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/SecureString.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/TileIds.h"

// The JSON reader still names the bind placeholders unqualified; keep them global here
// (and the build quiet) rather than patch the library.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace
{
constexpr const char* NoticeFunction = "CVpnQuorlin::HandleNoticeCB";
constexpr const char* ExitNoticeFunction = "CVpnQuorlin::HandleExitNoticeCB";
constexpr const char* DispatchFunction = "CVpnQuorlin::OnEventNotify";

constexpr const char* EphemeralAlertId = "ephemeral_alert_popup";
constexpr const char* ExitConfirmationId = "exit_conf_popup";
constexpr const char* WebPageRequestId = "url_launch_dialog";

// The web-page request is a flat object; deeper nesting serves no purpose and is refused
// before the (recursive) parser could run the worker thread out of stack.
constexpr int MaxJsonDepth = 64;

struct MessagePopup
{
    std::int32_t messageType;
    const char* id;
    const char* severity;
};

constexpr MessagePopup MessagePopups[] = {
    {MessageType::Error, "error_popup", "error"},
    {MessageType::Warning, "alert_popup", "warning"},
    {MessageType::Info, "info_popup", "info"},
    {MessageType::Critical, "critical_popup", "error"},
};

const MessagePopup* FindMessagePopup(std::int32_t messageType)
{
    for (const MessagePopup& popup : MessagePopups)
    {
        if (popup.messageType == messageType)
        {
            return &popup;
        }
    }
    return nullptr;
}

// A shown text that did not convert leaves its attribute unset.
void SetShown(const XmlNode& node, const char* name, const SecureString* shown)
{
    if (shown != nullptr)
    {
        node.SetAttribute(name, shown->c_str());
    }
}

void AddPopupTitle(XmlUINotice& notice)
{
    notice.CreateElement("title").SetTranslated("value", UITranslator::PopupTitle);
}

// A message popup (types 0, 1, 6, 8) showing `shown`.
void AddMessagePopup(XmlUINotice& popup, const MessagePopup& kind, const SecureString* shown,
                     bool sensitive)
{
    popup.Current()
        .SetAttribute("id", kind.id)
        .SetAttribute("type", "message")
        .SetAttribute("severity", kind.severity);
    AddPopupTitle(popup);
    const XmlNode text = popup.CreateElement("text");
    SetShown(text, "value", shown);
    text.SetAttribute("sensitive", sensitive);
}

// The tile's status line and a history entry (types 2, 3) showing `shown`.
void AddStatusLine(XmlUINotice& update, const SecureString* shown, bool sensitive)
{
    const XmlUICtrl status = update.GetControl(ControlType::Label, StatusId);
    SetShown(status, "value", shown);
    SetShown(status, "tooltip", shown);
    status.SetAttribute("sensitive", sensitive);
    const XmlNode history = update.CreateElement("log");
    SetShown(history, "messagehistory", shown);
    history.SetAttribute("sensitive", sensitive);
}

// The deepest nesting of objects and arrays in `json`, brackets inside strings not counted.
// Stops counting once `limit` is passed.
int JsonDepth(std::string_view json, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > deepest)
                deepest = depth;
            if (deepest > limit)
                break;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }
    return deepest;
}

// The web-page request is read from its clear text, which a sensitive notice must not leave
// behind: the parser's texts live in buffers that are wiped when they are freed, and the
// values of the tree are wiped before it goes (the short ones sit inside the tree's nodes).
template <typename T> struct WipingAllocator
{
    using value_type = T;
    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const WipingAllocator<U>&) const noexcept
    {
        return false;
    }
};
using WipedText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedTree = boost::property_tree::basic_ptree<WipedText, WipedText>;

void WipeValues(WipedTree& tree)
{
    WipedText& value = tree.data();
    value.resize(value.capacity());
    SecureWipe(value.data(), value.size());
    value.clear();
    for (auto& child : tree)
    {
        WipeValues(child.second);
    }
}

// Hands the parser a text where it lies, without a copy.
class TextBuffer : public std::streambuf
{
public:
    explicit TextBuffer(std::string_view text)
    {
        char* const begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

void LogParseFailure(const char* description)
{
    // The description is the library's text (or ours); never the format.
    WENDRAL_LOG(LOG_ERROR, NoticeFunction, QUORLIN_SOURCE, "Notice parse exception: %s",
                description);
}

void LogEncryptFailure()
{
    WENDRAL_LOG(LOG_ERROR, NoticeFunction, QUORLIN_SOURCE, "%s",
                "Unable to encrypt a notice with sensitive content.");
}

// The "notice" and "url" members of a web-page request (null: a text that did not convert,
// read as an empty one). False, with the reason logged, when they cannot be read.
bool ReadWebPageRequest(const SecureString* json, SecureString& message, std::string& url)
{
    const std::string_view text = json != nullptr ? json->view() : std::string_view();
    if (JsonDepth(text, MaxJsonDepth) > MaxJsonDepth)
    {
        LogParseFailure("nesting of the request is too deep");
        return false;
    }
    WipedTree tree;
    bool read = false;
    try
    {
        TextBuffer buffer(text);
        std::istream stream(&buffer);
        boost::property_tree::read_json(stream, tree);
        const auto notice = tree.get_child_optional("notice");
        const auto address = tree.get_child_optional("url");
        if (!notice || !address)
        {
            // The library's words for a missing member (a path of this tree's text type has
            // no printable form in its exception).
            LogParseFailure(!notice ? "No such node (notice)" : "No such node (url)");
        }
        else
        {
            message.Assign(std::string_view(notice->data().data(), notice->data().size()));
            url.assign(address->data().data(), address->data().size());
            read = true;
        }
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        // A syntax error (json_parser_error) or a text the tree could not take.
        LogParseFailure(e.what());
    }
    WipeValues(tree);
    return read;
}
} // namespace

void CVpnQuorlin::HandleNoticeCB(const std::wstring& notice, std::int32_t messageType,
                                 bool sensitive)
{
    CLockHolder lock(m_lock);
    SecureString clear;
    const bool converted = wendral::WideToUtf8(notice, clear);
    const SecureString* clearText = converted ? &clear : nullptr;
    SecureString protectedShown;
    if (sensitive)
    {
        // The protected form is not a secret; it is what the host is shown.
        std::string protectedForm;
        if (encryptString(notice, protectedForm) != PRESENTATION_OK)
        {
            LogEncryptFailure();
            return;
        }
        protectedShown.Assign(protectedForm);
    }
    const SecureString* shownText = sensitive ? &protectedShown : clearText;

    switch (messageType)
    {
    case MessageType::Error:
    case MessageType::Warning:
    case MessageType::Info:
    case MessageType::Critical:
    {
        // MessagePopups has an entry for each type of these cases; should the two drift
        // apart, the message is not shown rather than read through a null pointer.
        if (const MessagePopup* kind = FindMessagePopup(messageType))
        {
            CloseEphemeralAlert();
            XmlUINotice popup(NoticeType::Popup);
            AddMessagePopup(popup, *kind, shownText, sensitive);
            SendXmlNotice(popup);
        }
        break;
    }
    case MessageType::Status:
    case MessageType::StatusOther:
    {
        XmlUINotice update(NoticeType::Update);
        AddStatusLine(update, shownText, sensitive);
        SendXmlNotice(update);
        break;
    }
    case MessageType::Notification:
        // A text that did not convert leaves the popup without a "value", as elsewhere.
        ShowNotification(shownText != nullptr ? shownText->c_str() : nullptr, sensitive);
        break;
    case MessageType::WebPage:
        CloseEphemeralAlert();
        // Read from the clear text; each shown value gets its own protected form.
        ShowWebPageRequest(clearText, sensitive);
        break;
    case MessageType::Alert:
        // An empty alert only closes the one shown.
        notice.empty() ? CloseEphemeralAlert() : ShowEphemeralAlert(shownText, sensitive);
        break;
    default:
        // Message types this module does not know are not shown.
        break;
    }
}

void CVpnQuorlin::ShowWebPageRequest(const SecureString* json, bool sensitive)
{
    SecureString message;
    std::string url;
    if (!ReadWebPageRequest(json, message, url))
    {
        return;
    }
    // A sensitive request shows the protected forms of its texts; the address stays clear,
    // for the host opens it.
    std::string protectedMessage;
    std::string protectedPrompt;
    if (sensitive && (encryptString(&message, protectedMessage) != PRESENTATION_OK ||
                      encryptString(UITranslator::Translate(UITranslator::OpenBrowserPrompt),
                                    protectedPrompt) != PRESENTATION_OK))
    {
        LogEncryptFailure();
        return;
    }

    XmlUINotice popup(NoticeType::Popup);
    popup.Current()
        .SetAttribute("id", WebPageRequestId)
        .SetAttribute("type", "url_launch")
        .SetAttribute("url", url.c_str());
    AddPopupTitle(popup);
    popup.GetControl(ControlType::Label, "url_launch_error_label")
        .SetAttribute("value", sensitive ? protectedMessage.c_str() : message.c_str())
        .SetAttribute("sensitive", sensitive);
    const XmlUICtrl prompt = popup.GetControl(ControlType::Label, "url_launch_prompt_label");
    if (sensitive)
    {
        prompt.SetAttribute("value", protectedPrompt.c_str());
    }
    else
    {
        prompt.SetTranslated("value", UITranslator::OpenBrowserPrompt);
    }
    prompt.SetAttribute("sensitive", sensitive);
    // The host opens the page or dismisses the popup by itself; nothing comes back.
    popup.GetControl(ControlType::Button, "url_launch_open_browser_btn")
        .SetTranslated("label", UITranslator::OpenBrowser);
    popup.GetControl(ControlType::Button, "url_launch_dismiss_btn")
        .SetTranslated("label", UITranslator::Dismiss);
    SendXmlNotice(popup);
}

void CVpnQuorlin::ShowEphemeralAlert(const SecureString* text, bool sensitive)
{
    // A new alert takes the place of a shown one: same popup, fresh handler names.
    m_controls.RemoveParent(EphemeralAlertId);

    XmlUINotice popup(NoticeType::Popup);
    popup.Current().SetAttribute("id", EphemeralAlertId).SetAttribute("type", "custom_modal");
    AddPopupTitle(popup);
    const XmlNode layout = popup.CreateElement("layout");

    const XmlUICtrl header =
        popup.GetControl(ControlType::Label, "ephemeral_alert_header", layout.AppendChild("row"));
    SetShown(header, "value", text);
    header.SetAttribute("sensitive", sensitive);

    const XmlNode buttonRow = layout.AppendChild("row");
    AddButton(popup, "ephemeral_alert_ok", UITranslator::OK, ControlKind::EphemeralAlertOk,
              EphemeralAlertId, nullptr, &buttonRow);
    AddCloseButton(popup, "ephemeral_alert_close", ControlKind::EphemeralAlertClose,
                   EphemeralAlertId);

    m_openPopups.insert(EphemeralAlertId);
    SendXmlNotice(popup);
}

void CVpnQuorlin::HandleExitNoticeCB(const std::wstring& notice, std::int32_t returnCode)
{
    CLockHolder lock(m_lock);

    // The client is going away: the tile can no longer connect.
    XmlUINotice update(NoticeType::Update);
    const XmlUICtrl status = update.GetControl(ControlType::Label, StatusId);
    if (const std::optional<std::string> utf8 = wendral::WideToUtf8(notice))
    {
        // The label may still be marked as carrying a sensitive notice's protected text:
        // the clear text says that it is clear.
        status.SetAttribute("value", utf8->c_str());
        status.SetAttribute("tooltip", utf8->c_str());
        status.SetAttribute("sensitive", false);
    }
    const XmlUICtrl button = update.GetControl(ControlType::Button, ActionButtonId);
    button.SetTranslated("label", UITranslator::Connect);
    button.SetTranslated("tooltip", UITranslator::Connect);
    button.SetAttribute("disabled", true);
    const XmlUICtrl item = update.GetControl(ControlType::MenuItem, MenuItemId);
    item.SetTranslated("label", UITranslator::Connect);
    item.SetTranslated("tooltip", UITranslator::Connect);
    item.SetAttribute("disabled", true);
    update.GetControl(ControlType::ComboBox, HeadendId).SetAttribute("disabled", true);
    update.SetState(TrayState::Error);
    update.CreateElement("log").SetAttribute("messagehistory", notice);
    SendXmlNotice(update);

    if (returnCode == ExitCode::NeedsConfirmation)
    {
        WENDRAL_LOG(LOG_INFO, ExitNoticeFunction, QUORLIN_SOURCE, "%s",
                    "Sending App an Exit Notice Prompt");
        // A text that does not convert leaves the confirmation without its message.
        const std::optional<std::string> utf8 = wendral::WideToUtf8(notice);
        ShowExitConfirmation(utf8 ? utf8->c_str() : nullptr);
    }
    else
    {
        WENDRAL_LOG(LOG_INFO, ExitNoticeFunction, QUORLIN_SOURCE, "%s",
                    "Sending App an Exit Notice");
        SendQuitNotice(returnCode);
    }
}

void CVpnQuorlin::CloseEphemeralAlert()
{
    ClosePopup(EphemeralAlertId, false);
}

void CVpnQuorlin::ShowExitConfirmation(const char* text)
{
    // One confirmation at a time: a second exit notice replaces the first popup.
    ClosePopup(ExitConfirmationId, false);

    XmlUINotice popup(NoticeType::Popup);
    popup.Current().SetAttribute("id", ExitConfirmationId).SetAttribute("type", "custom");
    AddPopupTitle(popup);
    const XmlNode layout = popup.CreateElement("layout");
    popup.GetControl(ControlType::Label, "exit_conf_label", layout.AppendChild("row"))
        .SetAttribute("value", text);

    // Pressing OK and closing the popup both confirm. The names are registered at top level,
    // so they outlive the popup and are simply registered again with the next one.
    const XmlNode buttonRow = layout.AppendChild("row");
    AddButton(popup, "exit_conf_btn", UITranslator::OK, ControlKind::ExitConfirm, nullptr, nullptr,
              &buttonRow);
    m_controls.Add(popup.SetHandler("exit_conf_btn", ControlEvent::OnClose, nullptr),
                   ControlKind::ExitConfirm);

    m_openPopups.insert(ExitConfirmationId);
    SendXmlNotice(popup);
}

void CVpnQuorlin::SendQuitNotice(std::int32_t returnCode)
{
    XmlUINotice quit(NoticeType::Quit);
    quit.Current().SetAttribute("exitcode", std::to_string(returnCode).c_str());
    SendXmlNotice(quit);
}

void CVpnQuorlin::OnMessageEvent(ControlKind kind, const XmlUIEvent& /*event*/)
{
    switch (kind)
    {
    case ControlKind::ExitConfirm:
    {
        WENDRAL_LOG(LOG_INFO, DispatchFunction, QUORLIN_SOURCE, "%s",
                    "Quorlin received user Exit confirmation event.");
        if (m_openPopups.count(ExitConfirmationId) != 0)
        {
            ClosePopup(ExitConfirmationId, true);
        }
        // The confirmed quit carries no exit code.
        XmlUINotice quit(NoticeType::Quit);
        SendXmlNotice(quit);
        break;
    }
    case ControlKind::EphemeralAlertOk:
    case ControlKind::EphemeralAlertClose:
        ClosePopup(EphemeralAlertId, true);
        break;
    default:
        break;
    }
}

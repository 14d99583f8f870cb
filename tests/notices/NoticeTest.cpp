// The VPN client's notices: what the host receives for each message type, the protected
// form of sensitive notices, and the short-lived alert.
#include "tests/notices/NoticesTestSupport.h"
#include "tests/runtime/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace noticetest;

namespace
{
// A text that can only appear in clear: protected forms are hex digits.
const std::wstring kSecretWide = L"Your one-time code is 8841-Q";
// The narrow form of kSecretWide, which DecryptForHost has to give back. The two must be changed
// together.
const std::string kSecret = "Your one-time code is 8841-Q";
// The "-" and the "Q" can't occur in hex digits, so a hit is a clear copy and not a chance match
// inside a protected value. Searching for a piece also finds a copy that was cut short or embedded
// in a longer message.
const std::string kSecretMark = "8841-Q";

// Each test starts disconnected with the default registration. Both helpers inject one notice, let
// the module settle and take what it sent, so notices from an earlier step don't mix with those of
// the next.
class NoticeTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    std::vector<NoticeView> Notice(const std::wstring& text, int type, bool sensitive)
    {
        Sim().InjectNotice(text, type, sensitive);
        Settle();
        return TakeNoticeViews();
    }

    // Raw texts, for looking for clear copies.
    std::vector<std::string> NoticeTexts(const std::wstring& text, int type, bool sensitive)
    {
        Sim().InjectNotice(text, type, sensitive);
        Settle();
        return TakeNotices();
    }

    // Puts the alert on screen and takes its notice, so the caller sees only what comes
    // afterwards. A failed ASSERT here leaves this helper but not the calling test, which then
    // goes on.
    void ShowAlert()
    {
        const std::vector<NoticeView> n = Notice(L"Network changed", 7, false);
        ASSERT_EQ(n.size(), 1u);
        ASSERT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
    }
};

// ---- message popups ------------------------------------------------------------------

struct MessageCase
{
    int type;
    const char* id;
    const char* severity;
};

// Types 0 and 8 share the severity "error" and differ only in the id, so the id has to be compared
// as well.
const MessageCase kMessageCases[] = {
    {0, "error_popup", "error"},
    {1, "alert_popup", "warning"},
    {6, "info_popup", "info"},
    {8, "critical_popup", "error"},
};

class MessagePopupTest : public NoticeTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessagePopupTest, ShowsTextWithTitleAndSeverity)
{
    const MessageCase& c = GetParam();
    // The text holds characters that are special in XML. Parsing the notice must give back exactly
    // the same text, which fails if one is left unescaped or is escaped twice.
    const std::vector<NoticeView> n = Notice(L"Login failed <\"&\">", c.type, false);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Type(), "popup");
    EXPECT_EQ(n[0].PopupAttr("id"), c.id);
    EXPECT_EQ(n[0].PopupAttr("type"), "message");
    EXPECT_EQ(n[0].PopupAttr("severity"), c.severity);
    // An exact list, so an added button or layout would fail here.
    EXPECT_EQ(PopupChildren(n[0]), (std::vector<std::string>{"title", "text"}));
    EXPECT_EQ(PopupElement(n[0]).FirstChild("title").GetAttribute("value"),
              "Wendral Secure Client");
    const XmlNode text = PopupElement(n[0]).FirstChild("text");
    EXPECT_EQ(text.GetAttribute("value"), "Login failed <\"&\">");
    EXPECT_EQ(text.GetAttribute("sensitive"), "false");
    // Fire-and-forget: nothing to answer, nothing tracked.
    EXPECT_EQ(n[0].Text().find(" On"), std::string::npos);
    EXPECT_FALSE(Module().IsPopupOpen(c.id));
}

TEST_P(MessagePopupTest, SensitiveTextTravelsOnlyProtected)
{
    const MessageCase& c = GetParam();
    // Keeps the raw text because the search below must cover the whole notice and not just the
    // attributes the test knows about.
    const std::vector<std::string> texts = NoticeTexts(kSecretWide, c.type, true);
    ASSERT_EQ(texts.size(), 1u);
    const NoticeView n(texts[0]);
    const XmlNode text = PopupElement(n).FirstChild("text");
    EXPECT_EQ(text.GetAttribute("sensitive"), "true");
    const std::string hex = text.GetAttribute("value");
    // An empty value would pass this check; the decryption that follows rules it out.
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(DecryptForHost(hex), kSecret);
    // Searches the log records too, since a clear copy there would give the text away just as a
    // notice would.
    EXPECT_TRUE(Containing(texts, Logs(), kSecretMark).empty());
}

TEST_P(MessagePopupTest, ClosesAShownAlertFirst)
{
    ShowAlert();
    const std::vector<NoticeView> n = Notice(L"Something went wrong", GetParam().type, false);
    // The dispose comes first, then the new popup. A message popup clears away a shown alert,
    // whereas status lines and notifications leave it open.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(IsDispose(n[0], "ephemeral_alert_popup"));
    EXPECT_EQ(n[1].PopupAttr("id"), GetParam().id);
    EXPECT_FALSE(Module().IsPopupOpen("ephemeral_alert_popup"));
    // The alert's handler names leave together with its popup, so a late press on its OK button no
    // longer resolves.
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_ok_OnPress"), ControlKind::UnknownControl);
}

INSTANTIATE_TEST_SUITE_P(Types, MessagePopupTest, ::testing::ValuesIn(kMessageCases));

// ---- status lines and notifications ---------------------------------------------------

class StatusLineTest : public NoticeTest, public ::testing::WithParamInterface<int>
{
};

// These types open no popup. The same text goes to the status label and its tooltip and to the
// message history, and each of the two elements carries its own "sensitive" mark.
TEST_P(StatusLineTest, SetsStatusAndHistory)
{
    const std::vector<NoticeView> n = Notice(L"Contacting vpn.example.com.", GetParam(), false);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Type(), "update");
    EXPECT_EQ(n[0].Attr("simple_status", "value"), "Contacting vpn.example.com.");
    EXPECT_EQ(n[0].Attr("simple_status", "tooltip"), "Contacting vpn.example.com.");
    EXPECT_EQ(n[0].Attr("simple_status", "sensitive"), "false");
    const XmlNode history = n[0].Root().FirstChild("log");
    EXPECT_EQ(history.GetAttribute("messagehistory"), "Contacting vpn.example.com.");
    EXPECT_EQ(history.GetAttribute("sensitive"), "false");
}

TEST_P(StatusLineTest, SensitiveTextTravelsOnlyProtected)
{
    const std::vector<std::string> texts = NoticeTexts(kSecretWide, GetParam(), true);
    ASSERT_EQ(texts.size(), 1u);
    const NoticeView n(texts[0]);
    const XmlNode history = n.Root().FirstChild("log");
    // The three copies are decrypted one by one, so the test doesn't depend on their protected
    // forms being equal.
    for (const std::string& hex :
         {n.Attr("simple_status", "value"), n.Attr("simple_status", "tooltip"),
          history.GetAttribute("messagehistory")})
    {
        EXPECT_EQ(DecryptForHost(hex), kSecret);
    }
    EXPECT_EQ(n.Attr("simple_status", "sensitive"), "true");
    EXPECT_EQ(history.GetAttribute("sensitive"), "true");
    EXPECT_TRUE(Containing(texts, Logs(), kSecretMark).empty());
}

TEST_P(StatusLineTest, LeavesAShownAlertAlone)
{
    ShowAlert();
    const std::vector<NoticeView> n = Notice(L"Connecting", GetParam(), false);
    // One update and no dispose: a status line does not take the alert away.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Type(), "update");
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
}

INSTANTIATE_TEST_SUITE_P(Types, StatusLineTest, ::testing::Values(2, 3));

// The status label keeps what the host was last told about it: a later clear text on it
// must say that it is clear, or the host goes on decrypting it.
struct PlainAfterSensitiveCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(VpnApiSim&)> followUp; // sets the status label in clear
    // The text the label must end up with. It repeats the text that followUp injects, so the two
    // must be kept equal.
    const char* shown;
};

// Builds the smallest prompt that sets the status label. Type 4 gets no entry and so only shows a
// status, while another type gets a user name field and asks for input.
PromptDesc MessagePrompt(int type, const wchar_t* message)
{
    PromptDesc prompt;
    prompt.type = type;
    prompt.message = message;
    if (type != 4)
    {
        PromptEntryDesc user;
        user.name = L"username";
        user.label = L"Username:";
        prompt.entries.push_back(user);
    }
    return prompt;
}

// Different routes by which clear text reaches the status label: exit notices, prompts and an
// ordinary status notice. The functions run inside the test body, as they need the simulator of
// the running fixture.
const PlainAfterSensitiveCase kPlainAfterSensitive[] = {
    {"ExitNotice", [](VpnApiSim& sim) { sim.InjectExitNotice(L"The client must exit.", 5); },
     "The client must exit."},
    {"ExitNoticeToConfirm",
     [](VpnApiSim& sim)
     { sim.InjectExitNotice(L"The client must exit.", ExitCode::NeedsConfirmation); },
     "The client must exit."},
    {"StatusOnlyPrompt",
     [](VpnApiSim& sim) { sim.InjectPrompt(MessagePrompt(4, L"Please wait for the gateway")); },
     "Please wait for the gateway"},
    {"CredentialPrompt",
     [](VpnApiSim& sim) { sim.InjectPrompt(MessagePrompt(0, L"Please sign in")); },
     "Please sign in"},
    {"PlainStatusNotice",
     [](VpnApiSim& sim)
     { sim.InjectNotice(L"Contacting the gateway.", MessageType::Status, false); },
     "Contacting the gateway."},
};

class PlainAfterSensitiveTest : public NoticeTest,
                                public ::testing::WithParamInterface<PlainAfterSensitiveCase>
{
};

TEST_P(PlainAfterSensitiveTest, ClearStatusTextIsNotLeftMarkedSensitive)
{
    // The sensitive text goes first, so the host holds the label marked "true" when the clear text
    // arrives. Nothing is taken in between, which leaves both updates in the list for HeldAttr to
    // go through.
    Sim().InjectNotice(L"Zq7-status-secret", MessageType::Status, true);
    Settle();
    GetParam().followUp(Sim());
    Settle();
    const std::vector<NoticeView> n = TakeNoticeViews();
    // Looks at what the host holds after the whole sequence. If the follow-up set the value but
    // left out "sensitive", the "true" of the first notice would still stand here.
    ASSERT_EQ(HeldAttr(n, "simple_status", "sensitive"), "false");
    EXPECT_EQ(HeldAttr(n, "simple_status", "value"), GetParam().shown);
    EXPECT_EQ(HeldAttr(n, "simple_status", "tooltip"), GetParam().shown);
}

// Names each test after its row instead of its index, so a failure tells which route broke.
INSTANTIATE_TEST_SUITE_P(FollowUps, PlainAfterSensitiveTest,
                         ::testing::ValuesIn(kPlainAfterSensitive),
                         [](const ::testing::TestParamInfo<PlainAfterSensitiveCase>& c)
                         { return std::string(c.param.name); });

TEST_F(NoticeTest, NotificationShowsTextAndLeavesAlertAlone)
{
    ShowAlert();
    const std::vector<NoticeView> n = Notice(L"Profile updated", 4, false);
    ASSERT_EQ(n.size(), 1u);
    // A notification has no id, so there is nothing to track it by or dispose of later.
    EXPECT_EQ(n[0].PopupAttr("id"), "");
    EXPECT_EQ(n[0].PopupAttr("type"), "notification");
    EXPECT_EQ(n[0].PopupAttr("severity"), "info");
    const XmlNode text = PopupElement(n[0]).FirstChild("text");
    EXPECT_EQ(text.GetAttribute("value"), "Profile updated");
    EXPECT_EQ(text.GetAttribute("sensitive"), "false");
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
}

TEST_F(NoticeTest, SensitiveNotificationTravelsOnlyProtected)
{
    const std::vector<std::string> texts = NoticeTexts(kSecretWide, 4, true);
    ASSERT_EQ(texts.size(), 1u);
    const NoticeView n(texts[0]);
    const XmlNode text = PopupElement(n).FirstChild("text");
    EXPECT_EQ(text.GetAttribute("sensitive"), "true");
    EXPECT_EQ(DecryptForHost(text.GetAttribute("value")), kSecret);
    EXPECT_TRUE(Containing(texts, Logs(), kSecretMark).empty());
}

TEST_F(NoticeTest, UnknownMessageTypesSendNothing)
{
    ShowAlert();
    // 9 lies just above the highest type used in this file, -1 is negative and 100 is far outside.
    // Each is tried clear and sensitive, and none may close the alert shown before the loop.
    for (const int type : {9, -1, 100})
    {
        EXPECT_TRUE(Notice(L"ignored", type, false).empty()) << type;
        EXPECT_TRUE(Notice(L"ignored", type, true).empty()) << type;
    }
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
}

TEST_F(NoticeTest, TextThatDoesNotConvertLeavesValueUnset)
{
    // A lone surrogate is not valid UTF-16 (nor a valid code point in UTF-32).
    const std::wstring broken = std::wstring(L"bad ") + static_cast<wchar_t>(0xD800);
    // A message popup and a notification: both still go out, without a "value".
    for (const int type : {0, 4})
    {
        const std::vector<NoticeView> n = Notice(broken, type, false);
        ASSERT_EQ(n.size(), 1u) << type;
        const XmlNode text = PopupElement(n[0]).FirstChild("text");
        // Makes sure the element itself was sent; otherwise a missing "value" would say nothing.
        ASSERT_FALSE(text.IsNull()) << type;
        // Set to true beforehand so that only a real "not found" result turns it to false.
        bool found = true;
        text.GetAttribute("value", found);
        EXPECT_FALSE(found) << type;
        EXPECT_EQ(text.GetAttribute("sensitive"), "false") << type;
    }
}

// ---- the short-lived alert ------------------------------------------------------------

TEST_F(NoticeTest, AlertIsModalWithOkAndClose)
{
    const std::vector<NoticeView> n = Notice(L"Network changed", 7, false);
    ASSERT_EQ(n.size(), 1u);
    const NoticeView& a = n[0];
    EXPECT_EQ(a.PopupAttr("id"), "ephemeral_alert_popup");
    EXPECT_EQ(a.PopupAttr("type"), "custom_modal");
    // The close button stands beside the layout and not in one of its rows, so it is found by its
    // own id further down.
    EXPECT_EQ(PopupChildren(a), (std::vector<std::string>{"title", "layout", "closebutton"}));
    EXPECT_EQ(PopupElement(a).FirstChild("title").GetAttribute("value"), "Wendral Secure Client");
    const XmlNode layout = PopupElement(a).FirstChild("layout");
    const XmlNode row1 = layout.FirstChild("row");
    const XmlNode row2 = row1.NextSibling();
    EXPECT_EQ(row1.FirstChild().GetAttribute("id"), "ephemeral_alert_header");
    EXPECT_EQ(row2.FirstChild().GetAttribute("id"), "ephemeral_alert_ok");
    // Exactly two rows: the text, then the OK button.
    EXPECT_TRUE(row2.NextSibling().IsNull());
    EXPECT_EQ(a.Attr("ephemeral_alert_header", "value"), "Network changed");
    EXPECT_EQ(a.Attr("ephemeral_alert_header", "sensitive"), "false");
    EXPECT_EQ(a.Control("ephemeral_alert_ok").GetName(), "button");
    EXPECT_EQ(a.Attr("ephemeral_alert_ok", "label"), "OK");
    EXPECT_EQ(a.Attr("ephemeral_alert_ok", "OnPress"), "ephemeral_alert_ok_OnPress");
    // The answer needs no state from another control, so the button names none. The connect button
    // of the certificate warning does, for its checkbox.
    EXPECT_FALSE(a.HasAttr("ephemeral_alert_ok", "OnPressID"));
    EXPECT_EQ(a.Attr("ephemeral_alert_close", "OnClose"), "ephemeral_alert_close_OnClose");
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
    // OK and close are registered as two kinds, although both do no more than close the popup.
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_ok_OnPress"), ControlKind::EphemeralAlertOk);
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_close_OnClose"),
              ControlKind::EphemeralAlertClose);
}

TEST_F(NoticeTest, SensitiveAlertTravelsOnlyProtected)
{
    const std::vector<std::string> texts = NoticeTexts(kSecretWide, 7, true);
    ASSERT_EQ(texts.size(), 1u);
    const NoticeView n(texts[0]);
    // The alert shows its text in a label inside the layout and not in a "text" element, so the
    // mark has to sit on that label.
    EXPECT_EQ(n.Attr("ephemeral_alert_header", "sensitive"), "true");
    EXPECT_EQ(DecryptForHost(n.Attr("ephemeral_alert_header", "value")), kSecret);
    EXPECT_TRUE(Containing(texts, Logs(), kSecretMark).empty());
}

TEST_F(NoticeTest, SecondAlertReplacesTheFirst)
{
    ShowAlert();
    const std::vector<NoticeView> n = Notice(L"Network changed again", 7, false);
    // The exit confirmation and the pre-connect reminder dispose of their old popup first; the
    // alert is simply sent again under the same id.
    ASSERT_EQ(n.size(), 1u) << "no dispose: the same popup is shown again";
    EXPECT_EQ(n[0].Attr("ephemeral_alert_header", "value"), "Network changed again");
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
    // Replacing the alert must leave its handlers registered, or the second alert could not be
    // answered.
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_ok_OnPress"), ControlKind::EphemeralAlertOk);
}

TEST_F(NoticeTest, EmptyAlertClosesAShownAlertOnly)
{
    // Has to run before ShowAlert: with no alert open, an empty text must send nothing, not even a
    // dispose.
    EXPECT_TRUE(Notice(L"", 7, false).empty());
    ShowAlert();
    const std::vector<NoticeView> n = Notice(L"", 7, false);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(IsDispose(n[0], "ephemeral_alert_popup"));
    EXPECT_FALSE(Module().IsPopupOpen("ephemeral_alert_popup"));
    // Covers both empty texts. The first one, with no alert open, must not try to close a popup
    // that isn't there.
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);
}

class AlertAnswerTest : public NoticeTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AlertAnswerTest, ClosesThePopupAndForgetsItsNames)
{
    ShowAlert();
    ASSERT_EQ(SendEvent(Event(GetParam())), 0);
    const std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(IsDispose(n[0], "ephemeral_alert_popup"));
    EXPECT_FALSE(Module().IsPopupOpen("ephemeral_alert_popup"));
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_ok_OnPress"), ControlKind::UnknownControl);
    EXPECT_EQ(Module().LookupControl("ephemeral_alert_close_OnClose"), ControlKind::UnknownControl);
    // An alert asks no question, so its answer stays in the module and does not reach the client
    // API.
    EXPECT_TRUE(TakeCalls().empty());

    // A late second answer is an unknown event.
    ASSERT_EQ(SendEvent(Event(GetParam())), 0);
    EXPECT_TRUE(TakeNoticeViews().empty());
    // Counts 1 after two answers: the first was recognised, and the second came after its name had
    // been removed.
    EXPECT_EQ(CountLog("Quorlin received an unknown event."), 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, AlertAnswerTest,
                         ::testing::Values("ephemeral_alert_ok_OnPress",
                                           "ephemeral_alert_close_OnClose"));

// ---- protection failure -----------------------------------------------------------------

class NoProtectionTest : public ModuleFixture
{
protected:
    // The failure is switched on only around StartDisconnected and is off again before the test
    // body runs. That the notices are still dropped then shows that the module settles during this
    // call whether it can protect texts. Moving either Set call across StartDisconnected would
    // change what the test covers.
    void SetUp() override
    {
        ModuleFixture::SetUp();
        testenv::Set("WENDRAL_DATACRYPT_FAIL", "1");
        StartDisconnected();
        testenv::Set("WENDRAL_DATACRYPT_FAIL", nullptr);
    }
};

TEST_F(NoProtectionTest, SensitiveNoticeIsDroppedWithoutClosingTheAlert)
{
    // A clear notice needs no protection, so the alert still goes out and is open when the
    // sensitive notices arrive.
    Sim().InjectNotice(L"Network changed", MessageType::Alert, false);
    Settle();
    ASSERT_EQ(TakeNotices().size(), 1u);

    // With protection working, type 0 would close the alert and type 7 would replace it. The alert
    // must stay, so protecting the text has to come before a notice touches the screen.
    for (const int type : {0, 2, 4, 5, 7})
    {
        Sim().InjectNotice(kSecretWide, type, true);
        Settle();
        EXPECT_TRUE(TakeNotices().empty()) << type;
    }
    // One record for each of the five types in the loop: a dropped notice is reported once.
    EXPECT_EQ(CountLog("Unable to encrypt a notice with sensitive content."), 5);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unable to encrypt a notice with sensitive content."));
    EXPECT_TRUE(Module().IsPopupOpen("ephemeral_alert_popup"));
    // The list of texts is empty because no notice was sent; only the log could hold a clear copy,
    // for instance in the error message.
    EXPECT_TRUE(Containing({}, Logs(), kSecretMark).empty());
}
} // namespace

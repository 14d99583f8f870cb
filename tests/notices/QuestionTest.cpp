// The VPN client's questions: login banner, pre-connect reminder, certificate warning and
// certificate blocked, and the one answer each popup gives.
#include "tests/notices/NoticesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace noticetest;

namespace
{
// Walks each question through its whole round trip. The simulated client API raises a banner,
// reminder, certificate warning or certificate block, the module turns it into a popup notice, and
// the test answers with the event a host would send. That answer must reach the client API as one
// recorded call, dispose of the popup and remove its handler names, so a repeated press is an
// unknown event. The first tests check the form of each popup, the table-driven ones the answers.
// The rest cover start before logon, a dropped tunnel and a warning shown twice.
class QuestionTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    // Injects one question and returns the only notice it may cause. Uses EXPECT because a fatal
    // assertion can't be used in a function that returns a value; with no notice the caller gets
    // an empty view and its own checks fail, instead of reading past the end of the list.
    NoticeView ShowOne(const std::function<void()>& inject)
    {
        inject();
        Settle();
        std::vector<NoticeView> n = TakeNoticeViews();
        EXPECT_EQ(n.size(), 1u);
        return n.empty() ? NoticeView("") : n[0];
    }
    NoticeView Banner(const std::wstring& text = L"Authorised use only.")
    {
        return ShowOne([&] { Sim().InjectBanner(text); });
    }
    NoticeView Reminder(const std::wstring& text = L"Save your work before connecting.")
    {
        return ShowOne([&] { Sim().InjectPreConnectReminder(text); });
    }
    // The server name is fixed, so tests vary only the error list and the import flag.
    NoticeView Warning(const std::vector<std::wstring>& errors = {L"Untrusted issuer"},
                       bool allowImport = true)
    {
        return ShowOne([&] { Sim().InjectCertWarning(L"vpn.example.com", errors, allowImport); });
    }
    NoticeView Blocked()
    {
        return ShowOne([&] { Sim().InjectCertBlocked(L"vpn.example.com"); });
    }

    // An id that matches none of the names falls through to Blocked(), and the check at the end
    // then fails because that id isn't open. The popup's own notice has already been taken by
    // ShowOne, so the caller starts with an empty list. A failed ASSERT leaves only this helper.
    void ShowPopup(const std::string& popupId)
    {
        if (popupId == "banner_popup")
            Banner();
        else if (popupId == "preconnect_reminder_popup")
            Reminder();
        else if (popupId == "cert_warning_popup")
            Warning();
        else
            Blocked();
        ASSERT_TRUE(Module().IsPopupOpen(popupId));
    }
};

// ---- shapes ---------------------------------------------------------------------------

TEST_F(QuestionTest, BannerShowsTextAndTwoButtons)
{
    const NoticeView n = Banner(L"Authorised use only.\nAll access is logged.");
    EXPECT_EQ(n.PopupAttr("id"), "banner_popup");
    EXPECT_EQ(n.PopupAttr("type"), "banner");
    EXPECT_EQ(PopupChildren(n), (std::vector<std::string>{"text", "button", "button"}));
    EXPECT_EQ(PopupElement(n).FirstChild("text").GetAttribute("value"),
              "Authorised use only.\nAll access is logged.");
    ExpectAttributes(n, {{"banner_accept", "label", "Accept"},
                         {"banner_accept", "OnPress", "banner_accept_OnPress"},
                         {"banner_disconnect", "label", "Disconnect"},
                         {"banner_disconnect", "OnPress", "banner_disconnect_OnPress"}});
    EXPECT_TRUE(Module().IsPopupOpen("banner_popup"));
    EXPECT_EQ(Module().LookupControl("banner_accept_OnPress"), ControlKind::BannerAccept);
    EXPECT_EQ(Module().LookupControl("banner_disconnect_OnPress"), ControlKind::BannerDecline);
}

TEST_F(QuestionTest, ReminderIsModalWithOkAndClose)
{
    const NoticeView n = Reminder();
    EXPECT_EQ(n.PopupAttr("id"), "preconnect_reminder_popup");
    EXPECT_EQ(n.PopupAttr("type"), "custom_modal");
    EXPECT_EQ(PopupChildren(n), (std::vector<std::string>{"title", "layout", "closebutton"}));
    EXPECT_EQ(PopupElement(n).FirstChild("title").GetAttribute("value"), "Wendral Secure Client");
    const XmlNode row1 = PopupElement(n).FirstChild("layout").FirstChild("row");
    EXPECT_EQ(row1.FirstChild("label").GetAttribute("id"), "preconnect_reminder_header");
    EXPECT_EQ(row1.NextSibling().FirstChild("button").GetAttribute("id"), "preconnect_reminder_ok");
    ExpectAttributes(
        n, {{"preconnect_reminder_header", "value", "Save your work before connecting."},
            {"preconnect_reminder_ok", "label", "OK"},
            {"preconnect_reminder_ok", "OnPress", "preconnect_reminder_ok_OnPress"},
            {"preconnect_reminder_cancel", "OnClose", "preconnect_reminder_cancel_OnClose"}});
    EXPECT_EQ(Module().LookupControl("preconnect_reminder_ok_OnPress"), ControlKind::ReminderOk);
    EXPECT_EQ(Module().LookupControl("preconnect_reminder_cancel_OnClose"),
              ControlKind::ReminderClose);
}

TEST_F(QuestionTest, SecondReminderClosesTheFirst)
{
    Reminder(L"first");
    // Injected directly because ShowOne accepts exactly one notice, and the second reminder causes
    // two.
    Sim().InjectPreConnectReminder(L"second");
    Settle();
    const std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_EQ(n.size(), 2u);
    // The dispose has to come first, since both reminders use the same id.
    EXPECT_TRUE(IsDispose(n[0], "preconnect_reminder_popup"));
    EXPECT_EQ(n[1].Attr("preconnect_reminder_header", "value"), "second");
    // Closing the first popup removes its names, so they must be registered again for the second,
    // or its OK button would lead nowhere.
    EXPECT_EQ(Module().LookupControl("preconnect_reminder_ok_OnPress"), ControlKind::ReminderOk);
}

TEST_F(QuestionTest, CertWarningCarriesServerErrorsAndCheckbox)
{
    const NoticeView n = Warning({L"Untrusted issuer", L"Name mismatch"}, true);
    // The popup's own attributes, in the order written.
    const std::string text = WithoutTimestamp(n.Text());
    EXPECT_NE(text.find("<popup timestamp=\"...\" id=\"cert_warning_popup\" type=\"certWarning\" "
                        "server=\"vpn.example.com\" certErrors=\"Untrusted issuer&#10;Name "
                        "mismatch\" allowImport=\"true\">"),
              std::string::npos)
        << text;
    EXPECT_EQ(PopupChildren(n),
              (std::vector<std::string>{"checkbox", "button", "button", "closebutton"}));
    ExpectAttributes(n, {{"cwarn_import_cert_checkbox", "label",
                          "Always trust this server and import the certificate"},
                         {"cwarn_import_cert_checkbox", "checked", "false"},
                         {"cwarn_connect_btn", "label", "Connect Anyway"},
                         {"cwarn_connect_btn", "OnPress", "cwarn_connect_btn_OnPress"},
                         {"cwarn_connect_btn", "OnPressID", "cwarn_import_cert_checkbox"},
                         {"cwarn_cancel_btn", "label", "Cancel Connection"}});
    EXPECT_FALSE(n.HasAttr("cwarn_cancel_btn", "OnPressID"));
    EXPECT_EQ(n.Attr("cwarn_close_btn", "OnClose"), "cwarn_close_btn_OnClose");
    EXPECT_EQ(Module().LookupControl("cwarn_connect_btn_OnPress"), ControlKind::CertWarningConnect);
    EXPECT_EQ(Module().LookupControl("cwarn_cancel_btn_OnPress"), ControlKind::CertWarningCancel);
    EXPECT_EQ(Module().LookupControl("cwarn_close_btn_OnClose"), ControlKind::CertWarningCancel);
}

// A list of certificate errors and the single attribute value it must become.
struct JoinCase
{
    std::vector<std::wstring> errors;
    const char* joined;
};

class CertErrorJoinTest : public QuestionTest, public ::testing::WithParamInterface<JoinCase>
{
};

TEST_P(CertErrorJoinTest, JoinsInOrderWithLineFeeds)
{
    const NoticeView n = Warning(GetParam().errors, false);
    bool found = false;
    // The flag separates an empty attribute from a missing one: for the empty list both would read
    // as "", but the attribute has to be there.
    EXPECT_EQ(PopupElement(n).GetAttribute("certErrors", found), GetParam().joined);
    EXPECT_TRUE(found);
    // The flag travels only on the popup; the checkbox is there either way.
    EXPECT_EQ(n.PopupAttr("allowImport"), "false");
    EXPECT_TRUE(n.Has("cwarn_import_cert_checkbox"));
}

// The last row shows that empty entries are kept: "a", "" and "c" give "a", two line feeds, then
// "c". One entry gets no separator, and no list ends with one.
INSTANTIATE_TEST_SUITE_P(Lists, CertErrorJoinTest,
                         ::testing::Values(JoinCase{{}, ""}, JoinCase{{L"Expired"}, "Expired"},
                                           JoinCase{{L"Expired", L"Revoked"}, "Expired\nRevoked"},
                                           JoinCase{{L"a", L"", L"c"}, "a\n\nc"}));

TEST_F(QuestionTest, CertBlockedCarriesServerAndThreeControls)
{
    const NoticeView n = Blocked();
    EXPECT_NE(WithoutTimestamp(n.Text()).find(
                  "<popup timestamp=\"...\" id=\"cert_blocked_popup\" type=\"certBlocked\" "
                  "server=\"vpn.example.com\">"),
              std::string::npos);
    EXPECT_EQ(PopupChildren(n), (std::vector<std::string>{"button", "button", "closebutton"}));
    EXPECT_EQ(n.Attr("cblocked_change_settings_btn", "label"), "Change Settings...");
    EXPECT_EQ(n.Attr("cblocked_cancel_btn", "label"), "Keep Me Safe");
    EXPECT_EQ(Module().LookupControl("cblocked_change_settings_btn_OnPress"),
              ControlKind::CertBlockedSettings);
    EXPECT_EQ(Module().LookupControl("cblocked_cancel_btn_OnPress"),
              ControlKind::CertBlockedCancel);
    // As with the warning, closing the window counts as cancelling.
    EXPECT_EQ(Module().LookupControl("cblocked_close_btn_OnClose"), ControlKind::CertBlockedCancel);
}

// ---- answers --------------------------------------------------------------------------

struct AnswerCase
{
    const char* name;
    const char* popup;
    // The complete event document and not just the handler name, so a row can add or leave out the
    // checkbox.
    std::string event;
    // The name of the client API call, expected exactly once.
    const char* call;
    const char* args;               // BoolArgs of the call
    bool showsPreferences;          // an update notice with application/showpreferences
    const char* history;            // the messagehistory of an update notice, or null
    std::vector<const char*> names; // handler names that leave with the popup
};

// These lists hold the names of all the popup's handlers, including those not pressed, because an
// answer must remove the unused ones as well.
const std::vector<const char*> kBannerNames = {"banner_accept_OnPress",
                                               "banner_disconnect_OnPress"};
const std::vector<const char*> kReminderNames = {"preconnect_reminder_ok_OnPress",
                                                 "preconnect_reminder_cancel_OnClose"};
const std::vector<const char*> kWarningNames = {
    "cwarn_connect_btn_OnPress", "cwarn_cancel_btn_OnPress", "cwarn_close_btn_OnClose"};
const std::vector<const char*> kBlockedNames = {"cblocked_change_settings_btn_OnPress",
                                                "cblocked_cancel_btn_OnPress",
                                                "cblocked_close_btn_OnClose"};

// Takes the attribute as text, not as a bool, so that odd spellings such as "TRUE" can be sent.
std::string Checkbox(const char* checked)
{
    return std::string("<checkbox id=\"cwarn_import_cert_checkbox\" checked=\"") + checked + "\"/>";
}

// For the warning, the first letter of the arguments is "connect" and the second is "import".
// Connecting gives "TT" only for a checkbox that reads exactly "true"; "false", "TRUE" and no
// checkbox all give "TF". Cancelling gives "FF" even with the box ticked. The three answers to a
// blocked certificate all send "F"; only the settings button adds a notice that opens the
// preferences.
const AnswerCase kAnswers[] = {
    {"BannerAccept", "banner_popup", Event("banner_accept_OnPress"), "setBannerResponse", "T",
     false, "Banner accepted.", kBannerNames},
    {"BannerDecline", "banner_popup", Event("banner_disconnect_OnPress"), "setBannerResponse", "F",
     false, "Banner declined.", kBannerNames},
    {"ReminderOk", "preconnect_reminder_popup", Event("preconnect_reminder_ok_OnPress"),
     "setPreConnectReminderResponse", "", false, nullptr, kReminderNames},
    {"ReminderClose", "preconnect_reminder_popup", Event("preconnect_reminder_cancel_OnClose"),
     "setPreConnectReminderResponse", "", false, nullptr, kReminderNames},
    // The event document exactly as the host writes it.
    {"WarningConnectImport", "cert_warning_popup",
     "<wdguiEvent id=\"cwarn_connect_btn_OnPress\">\n"
     "\t<checkbox id=\"cwarn_import_cert_checkbox\" checked=\"true\"/>\n"
     "</wdguiEvent>",
     "setCertWarningResponse", "TT", false, nullptr, kWarningNames},
    {"WarningConnectNoImport", "cert_warning_popup",
     Event("cwarn_connect_btn_OnPress", Checkbox("false")), "setCertWarningResponse", "TF", false,
     nullptr, kWarningNames},
    {"WarningConnectCapitalTrue", "cert_warning_popup",
     Event("cwarn_connect_btn_OnPress", Checkbox("TRUE")), "setCertWarningResponse", "TF", false,
     nullptr, kWarningNames},
    {"WarningConnectNoCheckbox", "cert_warning_popup", Event("cwarn_connect_btn_OnPress"),
     "setCertWarningResponse", "TF", false, nullptr, kWarningNames},
    {"WarningCancel", "cert_warning_popup", Event("cwarn_cancel_btn_OnPress", Checkbox("true")),
     "setCertWarningResponse", "FF", false, nullptr, kWarningNames},
    {"WarningClose", "cert_warning_popup", Event("cwarn_close_btn_OnClose"),
     "setCertWarningResponse", "FF", false, nullptr, kWarningNames},
    {"BlockedSettings", "cert_blocked_popup", Event("cblocked_change_settings_btn_OnPress"),
     "setCertBlockedResponse", "F", true, nullptr, kBlockedNames},
    {"BlockedCancel", "cert_blocked_popup", Event("cblocked_cancel_btn_OnPress"),
     "setCertBlockedResponse", "F", false, nullptr, kBlockedNames},
    {"BlockedClose", "cert_blocked_popup", Event("cblocked_close_btn_OnClose"),
     "setCertBlockedResponse", "F", false, nullptr, kBlockedNames},
};

class AnswerTest : public QuestionTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerTest, ReachesTheClientOnceAndClosesThePopup)
{
    const AnswerCase& c = GetParam();
    ShowPopup(c.popup);
    ASSERT_EQ(SendEvent(c.event), 0);

    // Exactly one call: none would leave the client without an answer, and two would answer it
    // twice.
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, c.call);
    EXPECT_EQ(BoolArgs(calls[0]), c.args);

    const std::vector<NoticeView> n = TakeNoticeViews();
    // The dispose is always there and each extra adds one. BannerAccept expects 1 + 0 + 1 = 2,
    // BlockedSettings 1 + 1 + 0 = 2 and ReminderOk just 1.
    const std::size_t expected = 1u + (c.showsPreferences ? 1u : 0u) + (c.history ? 1u : 0u);
    ASSERT_EQ(n.size(), expected);
    EXPECT_TRUE(IsDispose(n[0], c.popup));
    // Both this branch and the next read n[1], right after the dispose. A row may therefore set
    // showsPreferences or history, but not both; one that needs both would need other indexes
    // here.
    if (c.showsPreferences)
    {
        EXPECT_EQ(n[1].Type(), "update");
        EXPECT_EQ(n[1].Root().FirstChild("application").GetAttribute("showpreferences"), "true");
    }
    if (c.history)
    {
        EXPECT_EQ(n[1].Type(), "update");
        EXPECT_EQ(n[1].Root().FirstChild("log").GetAttribute("messagehistory"), c.history);
        // The untranslated key is logged.
        EXPECT_TRUE(HasLog(LOG_INFO, c.history));
    }
    EXPECT_FALSE(Module().IsPopupOpen(c.popup));
    // Pressing one button must also remove the names of the others, or a second button could still
    // answer a question that is settled.
    for (const char* name : c.names)
    {
        EXPECT_EQ(Module().LookupControl(name), ControlKind::UnknownControl) << name;
    }
    // The popup is closed once; a second attempt to close it would log this message.
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);

    // Pressed again (a double click that raced the close): nothing reaches the client.
    ASSERT_EQ(SendEvent(c.event), 0);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeNoticeViews().empty());
    // Only the repeated press counts as unknown, which shows that the first was still recognised.
    EXPECT_EQ(CountLog("Quorlin received an unknown event."), 1);
}

INSTANTIATE_TEST_SUITE_P(Popups, AnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<AnswerCase>& p)
                         { return std::string(p.param.name); });

class BeforeLogonQuestionTest : public QuestionTest
{
protected:
    void SetUp() override
    {
        // Calls the base fixture directly and skips QuestionTest::SetUp, which would run
        // StartDisconnected before the module is registered with "-sbl".
        ModuleFixture::SetUp();
        ASSERT_EQ(Register("-sbl"), 0);
        StartDisconnected();
        // Confirms that the option took effect, so that a failure further on isn't blamed on the
        // answer itself.
        ASSERT_TRUE(Module().StartBeforeLogon());
    }
};

TEST_F(BeforeLogonQuestionTest, BlockedSettingsAsksForNoPreferences)
{
    Blocked();
    ASSERT_EQ(SendEvent(Event("cblocked_change_settings_btn_OnPress")), 0);
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "setCertBlockedResponse");
    EXPECT_EQ(BoolArgs(calls[0]), "F");
    const std::vector<NoticeView> n = TakeNoticeViews();
    // Only the dispose: the client gets the same "F" as in a normal session, but the preferences
    // notice that BlockedSettings expects there is left out.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(IsDispose(n[0], "cert_blocked_popup"));
}

TEST_F(QuestionTest, BannerIsDeclinedWhenTheTunnelDrops)
{
    // The module must first leave the disconnected state the fixture starts in, so that the later
    // Disconnected is a real change.
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    TakeNotices();
    Banner();
    // Clears the calls made so far, so that what is found after the drop was caused by it.
    TakeCalls();

    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    // Filtered by name, because a state change may cause other calls that don't matter here.
    const std::vector<ApiCall> calls = CallsNamed(TakeCalls(), "setBannerResponse");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(BoolArgs(calls[0]), "F");
    // Searches all the notices, since updates for the new state may stand before or after the
    // dispose.
    bool disposed = false;
    for (const NoticeView& n : TakeNoticeViews())
    {
        disposed = disposed || IsDispose(n, "banner_popup");
    }
    EXPECT_TRUE(disposed);
    EXPECT_FALSE(Module().IsPopupOpen("banner_popup"));

    // The user's late press on the vanished banner answers nothing.
    ASSERT_EQ(SendEvent(Event("banner_accept_OnPress")), 0);
    // The banner has already been declined once, so an "accept" arriving now must not send a
    // second, opposite answer.
    EXPECT_TRUE(CallsNamed(TakeCalls(), "setBannerResponse").empty());
    EXPECT_EQ(CountLog("Quorlin received an unknown event."), 1);
}

TEST_F(QuestionTest, SecondWarningRenewsTheRegistrations)
{
    Warning({L"first"});
    // ShowOne expects a single notice, so the second warning must come without a dispose of the
    // first, unlike a second reminder.
    const NoticeView second = Warning({L"second"});
    EXPECT_EQ(second.PopupAttr("certErrors"), "second");
    ASSERT_EQ(SendEvent(Event("cwarn_cancel_btn_OnPress")), 0);
    const std::vector<ApiCall> calls = TakeCalls();
    // Calls are taken only now, so this covers both warnings: replacing the first doesn't answer
    // it, and the one press gives the one response.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(BoolArgs(calls[0]), "FF");
    // A single dispose is enough, as both warnings were shown under the same id.
    EXPECT_EQ(TakeNoticeViews().size(), 1u);
}
} // namespace

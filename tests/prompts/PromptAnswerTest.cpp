// The user's answers to a credential prompt: submit (values copied into the entries,
// passwords decrypted), group choice, certificate enrolment, browser errors, cancel, and a
// new prompt replacing the one shown.
#include "tests/prompts/PromptTestSupport.h"

#include "vpn/Quorlin/Quorlin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace prompts_test;

namespace
{
// Checks what the module does when the user answers, abandons or outlives a credential prompt. A
// test shows a prompt through the fixture, sends an XML event as the host would, and then inspects
// three records: the calls made to the API, the notices sent to the host, and the log. Taking
// calls or notices also empties that record, so tests drain what showing the prompt produced
// before they send the answer. The recurring rule is that a prompt goes back to the API through
// one UserSubmit, after which later events must not reach it. Parameterized suites run one test
// body over several handlers or field states.
constexpr const char* BLANK = "Unexpected blank value entry for credential event";

// A missing argument or one of another type gives -1 instead of throwing from std::get. The error
// codes expected in these tests run from 1 to 8, so -1 cannot pass for one of them.
std::int64_t IntArg(const ApiCall& call, std::size_t i = 0)
{
    return i < call.args.size() && std::holds_alternative<std::int64_t>(call.args[i])
               ? std::get<std::int64_t>(call.args[i])
               : -1;
}

// The placeholder keeps a missing argument apart from an empty string that was really passed.
std::string TextArg(const ApiCall& call, std::size_t i = 0)
{
    return i < call.args.size() && std::holds_alternative<std::string>(call.args[i])
               ? std::get<std::string>(call.args[i])
               : std::string("<none>");
}

// A missing or wrongly typed argument reads as false, so this helper only proves something when
// the test expects true.
bool BoolArg(const ApiCall& call, std::size_t i = 0)
{
    return i < call.args.size() && std::holds_alternative<bool>(call.args[i]) &&
           std::get<bool>(call.args[i]);
}

// The text must match exactly, and only the first log element of an update notice is looked at.
bool HasHistory(const std::vector<NoticeView>& notices, const std::string& text)
{
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "update" &&
            n.Root().FirstChild("log").GetAttribute("messagehistory") == text)
        {
            return true;
        }
    }
    return false;
}

class PromptAnswerTest : public PromptFixture
{
protected:
    // Shows the login prompt and answers it through `handler` with these values.
    std::vector<ApiCall> SubmitLogin(const std::string& handler, const std::string& user,
                                     const std::string& protectedPassword)
    {
        ShowPrompt(LoginPrompt());
        // Drops the calls made while the prompt was being shown, so that the returned list holds
        // only what the answer caused.
        TakeCalls();
        SendEvent(EventXml(handler, {{"textbox", "username", user},
                                     {"passwordbox", "password", protectedPassword}}));
        return TakeCalls();
    }

    // The group entry is appended, so username and password keep indexes 0 and 1. It starts as
    // Staff, which lets a test tell an untouched value from a saved Engineering.
    PromptDesc GroupPrompt()
    {
        PromptDesc prompt = LoginPrompt();
        PromptEntryDesc group = Field(L"group_list", L"Group:", PromptEntryType::Choice, L"Staff");
        group.options = {L"Staff", L"Engineering"};
        group.group = true;
        prompt.entries.push_back(group);
        return prompt;
    }

    // With withUser the text field comes first, so entries[0] is the user name and the sign-on
    // follows it. That field is also what gives the prompt a credential_dialog next to its
    // browser_dialog; without it entries[0] is the sign-on itself.
    PromptDesc SignOnPrompt(int type, bool withUser = false)
    {
        PromptDesc prompt;
        prompt.type = type;
        prompt.message = L"Sign in.";
        if (withUser)
        {
            prompt.entries.push_back(Field(L"username", L"Username:", PromptEntryType::Text));
        }
        prompt.entries.push_back(WebSignOn(L"sso"));
        return prompt;
    }
};

// ---- submit ----------------------------------------------------------------------------------

class SubmitHandlerTest : public PromptAnswerTest, public ::testing::WithParamInterface<const char*>
{
};

// The password travels encrypted in the event and must be clear in the entry by the time
// UserSubmit is called. The test then proves that the popup, its handlers and the current prompt
// are all gone.
TEST_P(SubmitHandlerTest, SubmitCopiesValuesDecryptsThePasswordAndHandsThePromptBack)
{
    const std::vector<ApiCall> calls = SubmitLogin(GetParam(), "bob", EncryptForHost("s3cret!"));
    const std::vector<ApiCall> submits = CallsNamed(calls, "UserSubmit");
    // Must be fatal, because the next lines index submits[0].
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "bob");
    EXPECT_EQ(EntryValue(submits[0], "password"), "s3cret!");

    const std::vector<NoticeView> n = TakeNoticeViews();
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_TRUE(HasHistory(n, "VPN credentials entered."));
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
    // Closing the popup also removes its handler names, so an event that arrives late finds no
    // control to act on.
    EXPECT_EQ(Module().LookupControl("credential_ok_btn_OnPress"), ControlKind::UnknownControl);

    // The prompt is no longer current: a second submit reaches nothing.
    SendEvent(EventXml(GetParam(), {{"textbox", "username", "eve"}}));
    EXPECT_TRUE(CallsNamed(TakeCalls(), "UserSubmit").empty());
}

// The OK button and Enter in either field must behave the same, so all three names run through one
// test body.
INSTANTIATE_TEST_SUITE_P(Handlers, SubmitHandlerTest,
                         ::testing::Values("credential_ok_btn_OnPress", "username_OnPressEnter",
                                           "password_OnPressEnter"));

struct BlankCase
{
    bool userVisible;
    // Tells whether the save got past the blank user name to the password, which is the next
    // entry.
    bool passwordSaved;
    bool warned;
};

class BlankFieldTest : public PromptAnswerTest, public ::testing::WithParamInterface<BlankCase>
{
};

// Entries are saved in order. In the first row the blank user name is visible, so the save stops
// at entry 0: the password stays empty and one warning is logged. In the second row it is hidden,
// so it is skipped, "pw-1" is saved and nothing is logged.
TEST_P(BlankFieldTest, BlankVisibleFieldStopsTheSaveButAHiddenOneIsSkipped)
{
    const BlankCase& c = GetParam();
    PromptDesc prompt = LoginPrompt();
    prompt.entries[0]->visible = c.userVisible;
    // A starting value that differs from the blank answer shows whether the blank overwrote it.
    // Both rows expect "old" to survive.
    prompt.entries[0]->value = L"old";
    ShowPrompt(prompt);
    TakeCalls();
    SendEvent(EventXml(
        "credential_ok_btn_OnPress",
        {{"textbox", "username", ""}, {"passwordbox", "password", EncryptForHost("pw-1")}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u) << "the prompt is handed back whatever the save says";
    EXPECT_EQ(EntryValue(submits[0], "username"), "old");
    EXPECT_EQ(EntryValue(submits[0], "password"), c.passwordSaved ? "pw-1" : "");
    EXPECT_EQ(CountLog(BLANK), c.warned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Visibility, BlankFieldTest,
                         ::testing::Values(BlankCase{true, false, true},
                                           BlankCase{false, true, false}));

// The password box of a password the client already holds starts empty (the held value
// never goes to the host), so an empty box means "keep it"; the fields after it are saved.
struct HeldPasswordCase
{
    // The value the password entry has when the API raises the prompt; empty means no password is
    // held.
    const wchar_t* held;
    const char* typed; // clear text the user typed; "" for a box left empty
    // The clear password expected in the entry at UserSubmit.
    const char* submitted;
    bool laterFieldSaved;
    bool warned;
};

class HeldPasswordTest : public PromptAnswerTest,
                         public ::testing::WithParamInterface<HeldPasswordCase>
{
};

// The box is empty in two of the rows, and only the held value decides between keeping the
// password and stopping the save as blank.
TEST_P(HeldPasswordTest, EmptyBoxKeepsAHeldPasswordAndTheSaveGoesOn)
{
    const HeldPasswordCase& c = GetParam();
    PromptDesc prompt;
    prompt.message = L"Please sign in";
    prompt.submit = L"Log in";
    // The order matters: the otp field sits after the password, so its value reveals whether the
    // save went on past the password box.
    prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text, L"bob"),
                      Field(L"password", L"Password:", PromptEntryType::Password, c.held),
                      Field(L"otp", L"Code:", PromptEntryType::Text)};
    ShowPrompt(prompt);
    TakeCalls();
    // An empty box is sent as an empty string and not as the encryption of an empty text, because
    // the module has to see the box itself as empty.
    const std::string box = *c.typed != '\0' ? EncryptForHost(c.typed) : std::string();
    SendEvent(EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "bob"},
                                                     {"passwordbox", "password", box},
                                                     {"textbox", "otp", "424242"}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "bob");
    EXPECT_EQ(EntryValue(submits[0], "password"), c.submitted);
    EXPECT_EQ(EntryValue(submits[0], "otp"), c.laterFieldSaved ? "424242" : "");
    EXPECT_EQ(CountLog(BLANK), c.warned ? 1 : 0);
    // No row may log from decryptString: the typed password decrypts without an error, and an
    // empty box must not be passed to decryption at all.
    for (const LogRecord& r : Logs())
    {
        EXPECT_NE(r.function, "CVpnQuorlin::decryptString") << r.message;
    }
}

// In the third row the password counts as a visible blank, so the save stops there: "424242" is
// never copied into otp and the warning is logged once.
INSTANTIATE_TEST_SUITE_P(Boxes, HeldPasswordTest,
                         ::testing::Values(
                             // Left empty: the held password stays.
                             HeldPasswordCase{L"Held-pw-9", "", "Held-pw-9", true, false},
                             // Filled: what the user typed replaces it.
                             HeldPasswordCase{L"Held-pw-9", "New-pw-1", "New-pw-1", true, false},
                             // Nothing held and nothing typed: a blank as before.
                             HeldPasswordCase{L"", "", "", false, true}));

// A hidden entry with an empty answer has to be skipped before decryption is tried. The proof is
// indirect: no log record may come from either decryption function, and no blank warning may
// appear.
TEST_F(PromptAnswerTest, EmptyHiddenPasswordIsNeverDecrypted)
{
    PromptDesc prompt = LoginPrompt();
    prompt.entries[1]->visible = false;
    ShowPrompt(prompt);
    SendEvent(EventXml("credential_ok_btn_OnPress",
                       {{"textbox", "username", "bob"}, {"passwordbox", "password", ""}}));
    // Decrypting an empty text fails and would be logged by the protection helpers.
    for (const LogRecord& r : Logs())
    {
        EXPECT_NE(r.function, "CVpnQuorlin::decryptString") << r.message;
        EXPECT_NE(r.function, "CVpnQuorlin::Decrypt") << r.message;
    }
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "password"), "");
    EXPECT_EQ(CountLog(BLANK), 0);
}

// "00ff" was not produced by EncryptForHost, so decryption fails. The save keeps the text as it
// arrived and still hands the prompt back; the failure shows only as an error record in the log.
TEST_F(PromptAnswerTest, PasswordThatDoesNotDecryptStaysInItsProtectedForm)
{
    const std::vector<ApiCall> calls = SubmitLogin("credential_ok_btn_OnPress", "bob", "00ff");
    const std::vector<ApiCall> submits = CallsNamed(calls, "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "password"), "00ff");
    bool logged = false;
    for (const LogRecord& r : Logs())
    {
        logged = logged || (r.function == "CVpnQuorlin::decryptString" && r.importance == 'E');
    }
    EXPECT_TRUE(logged);
}

// The combobox in this event has no value attribute, so the answer must come from the item marked
// selected. Staff is both the first item and the starting value, so reading either of those
// instead would fail the test.
TEST_F(PromptAnswerTest, ChoiceIsReadFromTheSelectedItemAndTheGroupIsLogged)
{
    ShowPrompt(GroupPrompt());
    TakeCalls();
    SendEvent(EventXml(
        "credential_ok_btn_OnPress",
        {{"textbox", "username", "bob"}, {"passwordbox", "password", EncryptForHost("pw")}},
        "<combobox id=\"group_list\"><comboitem label=\"Staff\"/>"
        "<comboitem label=\"Engineering\" selected=\"true\"/></combobox>"));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "group_list"), "Engineering");
    // The two spaces are deliberate: the host part of the message is empty here, because this test
    // sets no host.
    EXPECT_TRUE(HasLog('I', "User submitted response for host  and tunnel group: Engineering"));
}

// The group is the last entry, so the blank is met after the other two. The old choice stays in
// place and the prompt is still submitted, with one warning.
TEST_F(PromptAnswerTest, BlankChoiceFailsTheSave)
{
    ShowPrompt(GroupPrompt());
    TakeCalls();
    SendEvent(
        EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "bob"},
                                               {"passwordbox", "password", EncryptForHost("pw")},
                                               {"combobox", "group_list", ""}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "group_list"), "Staff") << "left as the API gave it";
    EXPECT_EQ(CountLog(BLANK), 1);
}

TEST_F(PromptAnswerTest, EntryThatCannotBeAnsweredStopsTheSave)
{
    PromptDesc prompt = LoginPrompt();
    // Placed between username and password, so that the values on either side show where the save
    // stopped.
    prompt.entries.insert(prompt.entries.begin() + 1, Field(L"odd", L"Odd:", 5));
    ShowPrompt(prompt);
    TakeCalls();
    SendEvent(
        EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "bob"},
                                               {"passwordbox", "password", EncryptForHost("pw")}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "bob") << "saved before the stop";
    EXPECT_EQ(EntryValue(submits[0], "password"), "");
    // This stop is not caused by a blank value, so the blank message must not be logged for it.
    EXPECT_EQ(CountLog(BLANK), 0);
}

// ---- group choice and enrolment ------------------------------------------------------------

TEST_F(PromptAnswerTest, GroupSelectionDisablesTheDialogAndAsksForTheNewGroup)
{
    ShowPrompt(GroupPrompt());
    TakeCalls();
    SendEvent(EventXml("group_list_OnSelect", {{"combobox", "group_list", "Engineering"}}));
    const std::vector<ApiCall> groups = CallsNamed(TakeCalls(), "setNewTunnelGroup");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(TextArg(groups[0]), "Engineering");
    const std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_EQ(n.size(), 1u);
    for (const char* id : {"username_lbl", "username", "password_lbl", "password", "group_list_lbl",
                           "group_list", "credential_cancel_btn", "credential_ok_btn"})
    {
        EXPECT_EQ(n[0].Attr(id, "disabled"), "true") << id;
    }
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));

    // An empty selection is ignored completely: no request goes to the API and no notice goes to
    // the host.
    SendEvent(EventXml("group_list_OnSelect", {{"combobox", "group_list", ""}}));
    EXPECT_TRUE(CallsNamed(TakeCalls(), "setNewTunnelGroup").empty());
    EXPECT_TRUE(TakeNotices().empty());
}

// The enrolment flag has to be set before UserSubmit, because the prompt belongs to the API again
// once it is submitted. Exactly two calls are allowed, in that order.
TEST_F(PromptAnswerTest, CertificateEnrolmentSavesAndSubmitsWithTheEnrolmentFlag)
{
    PromptDesc prompt = LoginPrompt();
    prompt.enrollmentCA = true;
    ShowPrompt(prompt);
    TakeCalls();
    SendEvent(EventXml(
        "credential_cert_btn_OnPress",
        {{"textbox", "username", "bob"}, {"passwordbox", "password", EncryptForHost("pw")}}));
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setUseEnrollmentCA");
    EXPECT_TRUE(BoolArg(calls[0]));
    EXPECT_EQ(calls[1].name, "UserSubmit");
    EXPECT_EQ(EntryValue(calls[1], "username"), "bob");
    EXPECT_TRUE(IsDisposed(TakeNoticeViews(), "credential_dialog"));
}

TEST_F(PromptAnswerTest, CertificateEnrolmentDoesNothingInOperatingMode40)
{
    // Set before the prompt is shown, so that the mode is in force for both the popup and the
    // press.
    Sim().SetOperatingModes(OperatingMode::CancelIgnores);
    PromptDesc prompt = LoginPrompt();
    prompt.enrollmentCA = true;
    ShowPrompt(prompt);
    TakeCalls();
    SendEvent(EventXml("credential_cert_btn_OnPress", {}));
    // Nothing at all may happen: no flag, no submit, no notice, and the popup stays open for
    // another answer.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));
}

// ---- cancel ----------------------------------------------------------------------------------

class CancelHandlerTest : public PromptAnswerTest, public ::testing::WithParamInterface<const char*>
{
};

// A cancelled prompt is still handed back. It is marked with setCanceled first and then goes
// through the same UserSubmit as an answer, so the API learns of the cancel from the flag.
TEST_P(CancelHandlerTest, CancelHandsTheCancelledPromptBack)
{
    ShowPrompt(LoginPrompt());
    TakeCalls();
    SendEvent(EventXml(GetParam(), {}));
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setCanceled");
    EXPECT_TRUE(BoolArg(calls[0]));
    EXPECT_EQ(calls[1].name, "UserSubmit");
    const std::vector<NoticeView> n = TakeNoticeViews();
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_TRUE(HasHistory(n, "VPN credentials entry cancelled."));
    EXPECT_EQ(Module().LookupControl("credential_cancel_btn_OnPress"), ControlKind::UnknownControl);
}

// The Cancel button and closing the window must have the same effect.
INSTANTIATE_TEST_SUITE_P(Handlers, CancelHandlerTest,
                         ::testing::Values("credential_cancel_btn_OnPress",
                                           "credential_close_OnClose"));

// Here cancelling makes no API call, so the prompt is not handed back. The popup closes, and a
// second notice enables the tile's button and menu item again so that the user is not left with a
// disabled tile.
TEST_F(PromptAnswerTest, CancelInOperatingMode40GivesTheTileBackAndKeepsThePrompt)
{
    Sim().SetOperatingModes(OperatingMode::CancelIgnores);
    ShowPrompt(LoginPrompt());
    TakeCalls();
    SendEvent(EventXml("credential_cancel_btn_OnPress", {}));
    EXPECT_TRUE(TakeCalls().empty()) << "no setCanceled, no UserSubmit";
    const std::vector<NoticeView> n = TakeNoticeViews();
    // Exactly two notices are expected, the disposal first and the tile update second; the checks
    // below rely on n[1] being that update.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_EQ(n[1].Type(), "update");
    EXPECT_EQ(n[1].RootAttr("state"), "Attention");
    EXPECT_EQ(n[1].Attr("simple_action_btn", "disabled"), "false");
    EXPECT_EQ(n[1].Attr("simple_action_btn", "focus"), "true");
    EXPECT_EQ(n[1].Attr("vpn_connect_toggle_menu_item", "disabled"), "false");

    // The prompt is no longer shown by the module: a submit afterwards changes nothing.
    SendEvent(EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "bob"}}));
    EXPECT_TRUE(TakeCalls().empty());
}

// This prompt has no user field, so the browser popup is the only one to close. Closing it counts
// as a cancel and makes the same two calls as the credential popup's Cancel.
TEST_F(PromptAnswerTest, ClosingTheBrowserCancelsTheSignOn)
{
    ShowPrompt(SignOnPrompt(ConnectPromptType::BrowserCookie));
    TakeCalls();
    SendEvent(EventXml("browser_close_btn_OnClose", {}));
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setCanceled");
    EXPECT_EQ(calls[1].name, "UserSubmit");
    EXPECT_TRUE(IsDisposed(TakeNoticeViews(), "browser_dialog"));
    EXPECT_FALSE(Module().IsPopupOpen("browser_dialog"));
}

// ---- after an automatic submit ------------------------------------------------------------

// An automatic submit hands the prompt back at once; the API may free it then. The popup
// stays shown (disabled) until it is closed or replaced, and nothing done with it reaches
// the prompt again.
struct AfterAutoSubmitCase
{
    const char* handler;
    bool webSignOn;      // a hidden-browser sign-on with a user field instead of the login
    std::uint32_t modes; // operating modes
    bool closes;         // the press closes the popups
};

class AfterAutoSubmitTest : public PromptAnswerTest,
                            public ::testing::WithParamInterface<AfterAutoSubmitCase>
{
protected:
    // Leaves the module with its popups on screen and the prompt already handed back. The
    // assertion at the end returns only from this helper, not from the test that called it.
    void ShowAutoSubmitted()
    {
        const AfterAutoSubmitCase& c = GetParam();
        Sim().SetOperatingModes(c.modes);
        PromptDesc prompt =
            c.webSignOn ? SignOnPrompt(ConnectPromptType::BrowserHidden, true) : GroupPrompt();
        prompt.autoSubmit = true;
        // Turned on for the login rows, because one of them presses the enrolment button.
        prompt.enrollmentCA = !c.webSignOn;
        prompt.entries[0]->value = L"bob";
        ShowPrompt(prompt);
        // Taking the calls here also removes the automatic UserSubmit, so that a later empty list
        // means the press added nothing.
        ASSERT_EQ(CallsNamed(TakeCalls(), "UserSubmit").size(), 1u);
    }

    // One event serves all rows: it carries a user name, a group and a browser error, so whichever
    // handler is named finds the data it would normally act on.
    std::string Press()
    {
        return EventXml(GetParam().handler,
                        {{"textbox", "username", "eve"}, {"combobox", "group_list", "Engineering"}},
                        "<webbrowser id=\"sso\" error=\"timeout\"/>");
    }
};

// All rows expect no API call. Rows that close must also dispose of the open popups and send
// nothing else; for the other rows only the missing calls and history lines are checked.
TEST_P(AfterAutoSubmitTest, PressReachesThePromptNoMore)
{
    const AfterAutoSubmitCase& c = GetParam();
    ShowAutoSubmitted();
    SendEvent(Press());
    EXPECT_TRUE(TakeCalls().empty()) << "the prompt was handed back already";
    const std::vector<NoticeView> n = TakeNoticeViews();
    if (c.closes)
    {
        for (const char* popup : {"credential_dialog", "browser_dialog"})
        {
            EXPECT_FALSE(Module().IsPopupOpen(popup)) << popup;
        }
        EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
        // The browser popup exists only in the sign-on rows, so a login row must not report it as
        // disposed.
        EXPECT_EQ(IsDisposed(n, "browser_dialog"), c.webSignOn);
        for (const NoticeView& v : n)
        {
            // Rules out any tile update. This also covers the row with CancelIgnores, where
            // cancelling a prompt that is still current would send one.
            EXPECT_EQ(v.PopupAttr("dispose"), "true") << "only closes: " << v.Text();
        }
        // Gone for good: the same press again is not an answer to anything.
        SendEvent(Press());
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_TRUE(TakeNotices().empty());
    }
    // The history must not claim that the user entered or cancelled credentials, because the
    // prompt was answered without them.
    EXPECT_FALSE(HasHistory(n, "VPN credentials entered."));
    EXPECT_FALSE(HasHistory(n, "VPN credentials entry cancelled."));
}

INSTANTIATE_TEST_SUITE_P(
    Presses, AfterAutoSubmitTest,
    ::testing::Values(AfterAutoSubmitCase{"credential_cancel_btn_OnPress", false, 0, true},
                      AfterAutoSubmitCase{"credential_close_OnClose", false, 0, true},
                      AfterAutoSubmitCase{"credential_cancel_btn_OnPress", false,
                                          OperatingMode::CancelIgnores, true},
                      AfterAutoSubmitCase{"browser_close_btn_OnClose", true, 0, true},
                      AfterAutoSubmitCase{"username_OnPressEnter", false, 0, false},
                      AfterAutoSubmitCase{"credential_cert_btn_OnPress", false, 0, false},
                      AfterAutoSubmitCase{"group_list_OnSelect", false, 0, false},
                      AfterAutoSubmitCase{"sso_OnError", true, 0, false}));

// A connection state that arrives after the automatic submit must not make the fields usable
// again, and Enter in a field must not submit a second time.
TEST_F(PromptAnswerTest, ConnectingStateDoesNotReopenAnAutoSubmittedPrompt)
{
    PromptDesc prompt = LoginPrompt();
    prompt.autoSubmit = true;
    prompt.entries[0]->value = L"bob";
    ShowPrompt(prompt);
    TakeCalls();
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    EXPECT_EQ(HeldAttr(TakeNoticeViews(), "username", "disabled"), "")
        << "the fields of a prompt handed back stay disabled";
    SendEvent(EventXml("username_OnPressEnter", {{"textbox", "username", "eve"}}));
    EXPECT_TRUE(TakeCalls().empty());
}

// ---- web sign-on answers -------------------------------------------------------------------

TEST_F(PromptAnswerTest, BrowserSubmitHidesTheBrowserAndSavesItsValue)
{
    ShowPrompt(SignOnPrompt(ConnectPromptType::BrowserCookie));
    TakeCalls();
    SendEvent(EventXml("sso_OnPress", {{"webbrowser", "sso", "cookie-value"}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "sso"), "cookie-value");
    const std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].PopupAttr("id"), "browser_dialog");
    EXPECT_EQ(n[0].PopupAttr("show"), "false");
    EXPECT_FALSE(n[0].HasAttr("browser_dialog", "dispose"));
    EXPECT_TRUE(HasHistory(n, "VPN credentials entered."));
    EXPECT_TRUE(Module().IsPopupOpen("browser_dialog")) << "hidden, not closed";
}

// The event carries "bob" and a sign-on value, yet the user name entry stays empty at UserSubmit:
// this prompt type is handed back without copying answers. No "entered" line goes into the history
// either.
TEST_F(PromptAnswerTest, HiddenBrowserPromptIsSubmittedWithoutSaving)
{
    ShowPrompt(SignOnPrompt(ConnectPromptType::BrowserHidden, true));
    TakeCalls();
    SendEvent(EventXml("credential_ok_btn_OnPress",
                       {{"textbox", "username", "bob"}, {"webbrowser", "sso", "x"}}));
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "");
    const std::vector<NoticeView> n = TakeNoticeViews();
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_NE(FindPopup(n, "browser_dialog"), nullptr) << "the hidden browser is hidden again";
    EXPECT_FALSE(HasHistory(n, "VPN credentials entered."));
}

struct BrowserErrorCase
{
    const char* error; // null: no "error" attribute
    // The number expected as the first argument of setResponseError.
    std::int64_t code;
};

class BrowserErrorTest : public PromptAnswerTest,
                         public ::testing::WithParamInterface<BrowserErrorCase>
{
};

// The error number must be set before UserSubmit hands the prompt back. Both popups close, since
// the failed sign-on also ends the user field's dialog.
TEST_P(BrowserErrorTest, BrowserErrorIsReportedByNumber)
{
    const BrowserErrorCase& c = GetParam();
    ShowPrompt(SignOnPrompt(ConnectPromptType::BrowserHidden, true));
    TakeCalls();
    const std::string browser =
        c.error ? std::string("<webbrowser id=\"sso\" error=\"") + c.error + "\"/>"
                : std::string("<webbrowser id=\"sso\"/>");
    SendEvent(EventXml("sso_OnError", {}, browser));
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setResponseError");
    EXPECT_EQ(IntArg(calls[0]), c.code);
    EXPECT_EQ(calls[1].name, "UserSubmit");
    const std::vector<NoticeView> n = TakeNoticeViews();
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_TRUE(IsDisposed(n, "browser_dialog"));
}

// The match is case-sensitive: "timeout" gives 5, while "Timeout" falls through to 1, the same as
// an empty or missing attribute.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserErrorTest,
    ::testing::Values(BrowserErrorCase{"navigating", 3}, BrowserErrorCase{"getting_cookie", 4},
                      BrowserErrorCase{"timeout", 5}, BrowserErrorCase{"badservercert", 2},
                      BrowserErrorCase{"errorclientcert", 7}, BrowserErrorCase{"aborted", 8},
                      BrowserErrorCase{"Timeout", 1}, BrowserErrorCase{"", 1},
                      BrowserErrorCase{nullptr, 1}));

// ---- prompts replacing prompts ---------------------------------------------------------------

TEST_F(PromptAnswerTest, NewPromptClosesTheOldCredentialPopupFirst)
{
    ShowPrompt(LoginPrompt());
    PromptDesc second = LoginPrompt();
    second.message = L"Try again.";
    const std::vector<NoticeView> n = ShowPrompt(second);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].Has("simple_status"), true);
    EXPECT_EQ(n[1].PopupAttr("id"), "credential_dialog");
    EXPECT_EQ(n[1].PopupAttr("dispose"), "true");
    EXPECT_EQ(n[3].PopupAttr("id"), "credential_dialog");
    EXPECT_EQ(n[3].Attr("credential_prompt_header", "value"), "Try again.");
    // Closing the old popup removes this handler name, so finding it here shows that it was
    // registered again for the new prompt.
    EXPECT_EQ(Module().LookupControl("credential_ok_btn_OnPress"), ControlKind::PromptSubmit);

    // The answer goes to the new prompt.
    TakeCalls();
    SendEvent(
        EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "bob"},
                                               {"passwordbox", "password", EncryptForHost("pw")}}));
    EXPECT_EQ(CallsNamed(TakeCalls(), "UserSubmit").size(), 1u);
}

struct ReplaceBrowserCase
{
    int newType;
    // True when the open browser is disposed of before the new one is shown, false when it is
    // kept.
    bool browserDisposed;
};

class ReplaceBrowserTest : public PromptAnswerTest,
                           public ::testing::WithParamInterface<ReplaceBrowserCase>
{
};

// The credential popup is replaced in both rows, but the browser is disposed of only for type 5.
// Either way a browser popup must be open at the end with its error handler registered, so a
// disposal may not leave the new browser without one.
TEST_P(ReplaceBrowserTest, OpenBrowserGivesWayOnlyToANewCookieSignOn)
{
    ShowPrompt(SignOnPrompt(ConnectPromptType::BrowserHidden, true));
    const std::vector<NoticeView> n = ShowPrompt(SignOnPrompt(GetParam().newType, true));
    EXPECT_EQ(IsDisposed(n, "browser_dialog"), GetParam().browserDisposed);
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_NE(FindPopup(n, "browser_dialog"), nullptr);
    EXPECT_TRUE(Module().IsPopupOpen("browser_dialog"));
    EXPECT_EQ(Module().LookupControl("sso_OnError"), ControlKind::BrowserError);
}

INSTANTIATE_TEST_SUITE_P(Types, ReplaceBrowserTest,
                         ::testing::Values(ReplaceBrowserCase{5, true},
                                           ReplaceBrowserCase{6, false}));

// A status prompt sends a single notice and does not touch the open popup, but the login prompt
// behind it is no longer current. Submit and Cancel therefore do nothing.
TEST_F(PromptAnswerTest, StatusOnlyPromptLeavesTheOldPopupOpenButNotAnswerable)
{
    ShowPrompt(LoginPrompt());
    PromptDesc status;
    status.type = ConnectPromptType::StatusOnly;
    status.message = L"Please wait.";
    const std::vector<NoticeView> n = ShowPrompt(status);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));
    TakeCalls();
    for (const char* handler : {"credential_ok_btn_OnPress", "credential_cancel_btn_OnPress"})
    {
        SendEvent(EventXml(handler, {{"textbox", "username", "bob"}}));
        EXPECT_TRUE(TakeCalls().empty()) << handler;
        EXPECT_TRUE(TakeNotices().empty()) << handler;
    }
    // Checked again after the presses, because here even Cancel leaves the popup open, unlike a
    // Cancel after an automatic submit.
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));
}
} // namespace

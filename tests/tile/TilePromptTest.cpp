// The tile while a popup waits for the user: the connecting state with the credential dialog,
// the disconnected state closing the dialogs and the banner, and the window hint that closes
// the credential dialog.
#include "tests/support/PromptBuilders.h"
#include "tests/tile/TileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tiletest;

namespace
{
using prompt_builders::LoginPrompt;

// A prompt with one web sign-on entry, shown in the host's browser.
PromptDesc EmbeddedSignOn()
{
    PromptDesc prompt;
    // This prompt type with its sign-on entry is what makes the module open "browser_dialog"
    // instead of "credential_dialog".
    prompt.type = ConnectPromptType::BrowserCookie;
    prompt.message = L"Sign in.";
    prompt.entries = {prompt_builders::WebSignOn(L"sso")};
    return prompt;
}

// Opening and closing a dialog both use a "popup" notice with the dialog's id. Only dispose="true"
// tells them apart, so a closing notice must not count as an opening one.
bool IsOpened(const std::vector<NoticeView>& notices, const std::string& id)
{
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "popup" && n.PopupAttr("id") == id && n.PopupAttr("dispose") != "true")
        {
            return true;
        }
    }
    return false;
}

// Keeps the order of the notices and any repeated ids, so comparing the result with a single id
// also proves that the dialog was closed just once.
std::vector<std::string> Disposed(const std::vector<NoticeView>& notices)
{
    std::vector<std::string> ids;
    for (const NoticeView& n : notices)
    {
        if (n.Type() == "popup" && n.PopupAttr("dispose") == "true")
        {
            ids.push_back(n.PopupAttr("id"));
        }
    }
    return ids;
}

// Tests that start with an open login dialog call ShowLoginPrompt() first; those for the browser
// dialog and the banner build their own state.
class TilePrompt : public ModuleFixture
{
protected:
    // Connecting, with the credential dialog shown.
    void ShowLoginPrompt()
    {
        Sim().SetHostNames({L"a.example"});
        Sim().SetDefaultHost(L"a.example");
        StartDisconnected();
        SendEvent(ActionPress("a.example"));
        Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
        Sim().InjectPrompt(LoginPrompt());
        Settle();
        // A failing ASSERT ends only this helper, not the test that called it, so the checks in
        // the test still run afterwards.
        ASSERT_TRUE(IsOpened(TakeNoticeViews(), "credential_dialog"));
        ASSERT_TRUE(Module().IsPopupOpen("credential_dialog"));
        // Removes the connect made by the press, so that tests looking for "cancel" or for no
        // calls at all see only what follows.
        TakeCalls();
    }
};

// While a prompt is open, a further connecting report gives two updates: the tile first, with a
// disabled Connect button, then the dialog, whose controls become usable again. Without a prompt
// the button would offer Cancel.
TEST_F(TilePrompt, ConnectingReportLeavesTheAnswerToTheDialog)
{
    ShowLoginPrompt();

    Sim().InjectState(ConnectionState::Connecting, 1, L"Still connecting");
    Settle();
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "label"), "Connect");
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "disabled"), "true");
    EXPECT_FALSE(updates[0].HasAttr(ActionButtonId, "focus"));
    EXPECT_EQ(updates[0].Attr(MenuItemId, "disabled"), "true");
    EXPECT_FALSE(updates[0].Has(HeadendId));
    EXPECT_EQ(updates[0].RootAttr("state"), "Transition");
    // The dialog's fields and buttons are enabled again.
    for (const char* id : {"username", "password", "credential_cancel_btn", "credential_ok_btn"})
    {
        EXPECT_EQ(updates[1].Attr(id, "disabled"), "false") << id;
    }

    // A press now cancels the attempt, inline.
    SendEvent(ActionPress(""));
    // Although the button is shown disabled, the press event is still handled, and by cancelling
    // rather than by starting a second connect.
    EXPECT_EQ(CallNames(TakeCalls()), std::vector<std::string>{"cancel"});
}

// The disconnected report removes the sign-on dialog and only then sends the tile update, which is
// why the update is the last notice.
TEST_F(TilePrompt, DisconnectedReportClosesTheBrowserDialog)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Sim().InjectPrompt(EmbeddedSignOn());
    Settle();
    ASSERT_TRUE(IsOpened(TakeNoticeViews(), "browser_dialog"));

    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(Disposed(notices), std::vector<std::string>{"browser_dialog"});
    EXPECT_EQ(notices.back().Type(), "update");
    EXPECT_FALSE(Module().IsPopupOpen("browser_dialog"));
    // Only dialogs that are open may be closed; trying the others as well would log this message.
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);

    // The dialog is forgotten: another disconnected report closes nothing.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    EXPECT_TRUE(Disposed(TakeNoticeViews()).empty());
}

// Closing the dialog also ends the prompt it belonged to. That shows in the next connecting
// report, where the button says Cancel instead of the disabled Connect of an open prompt.
TEST_F(TilePrompt, DisconnectedReportClosesTheCredentialDialog)
{
    ShowLoginPrompt();
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    // front() and back() below must be different notices: the closing popup first, the update
    // last.
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(Disposed(notices), std::vector<std::string>{"credential_dialog"});
    // Closed before the disconnected look is sent.
    EXPECT_EQ(notices.front().PopupAttr("dispose"), "true");
    EXPECT_EQ(notices.back().Attr(ActionButtonId, "label"), "Connect");
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));

    // The next connecting report shows Cancel again: no prompt is current.
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "label"), "Cancel");
}

// A banner differs from the other dialogs in that the API waits for an answer. Closing it on
// disconnect must therefore also send a refusal, and send it once only.
TEST_F(TilePrompt, DisconnectedReportDeclinesTheBanner)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Sim().InjectBanner(L"Authorised use only.");
    Settle();
    ASSERT_TRUE(IsOpened(TakeNoticeViews(), "banner_popup"));
    TakeCalls();

    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    EXPECT_EQ(Disposed(notices), std::vector<std::string>{"banner_popup"});
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().Type(), "update");
    EXPECT_TRUE(HasLog('I', "The banner was dismissed (VPN disconnected)."));
    const std::vector<ApiCall> answers = CallsNamed(TakeCalls(), "setBannerResponse");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].args.size(), 1u);
    // The single argument false is the refusal; an accepted banner must not result from a lost
    // connection.
    EXPECT_EQ(answers[0].args[0], ApiCall::Arg(false));

    // Answered once: the next disconnected report leaves the API alone.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    EXPECT_TRUE(CallsNamed(TakeCalls(), "setBannerResponse").empty());
    // The count covers the whole test, so the one entry is from the first disconnected report and
    // the second added none.
    EXPECT_EQ(CountLog("The banner was dismissed (VPN disconnected)."), 1);
}

// The hint closes the dialog without telling the API: no cancel or other call is made, and the
// tile gets no update until the next state report.
TEST_F(TilePrompt, CloseCredentialsHintClosesTheDialog)
{
    ShowLoginPrompt();
    Sim().InjectWMHint(WMHint::CloseCredentials, 0);
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    EXPECT_EQ(Disposed(notices), std::vector<std::string>{"credential_dialog"});
    // The closing popup is the only notice.
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
    EXPECT_TRUE(TakeCalls().empty());

    // The prompt is no longer current: the connecting look offers Cancel.
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "label"), "Cancel");
}

// Goes from the setup notice to the open dialog with no connecting report in between, so the
// prompt alone is enough to open the dialog.
TEST_F(TilePrompt, RoundTripReachesTheCredentialPrompt)
{
    Sim().SetHostNames({L"a.example"});
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(TakeNoticeViews().front().Type(), "setup");
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    TakeNoticeViews();
    // The event is written out in full instead of built by ActionPress(), which pins the text
    // format: the id joins the button's id and "_OnPress", and the host to connect to is the value
    // of the nested combo box.
    SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\"><combobox "
              "id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>");
    // at(0) throws when no connect was made, which googletest reports as a failure, where
    // operator[] would read past the end.
    EXPECT_EQ(TextArg(CallsNamed(TakeCalls(), "connect").at(0), 0), "a.example");
    TakeNoticeViews();

    Sim().InjectPrompt(LoginPrompt());
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    EXPECT_TRUE(IsOpened(notices, "credential_dialog"));
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));
}
} // namespace

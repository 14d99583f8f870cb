// Sign-in from end to end: the user connects, answers the credential popup with a password
// that the host protects, the API gets the clear password, and the tile shows the
// connection. Also: the clear password never shows up anywhere else, and the tile's button
// as the Cancel of an external browser sign-on.
//
// These tests go through the whole module: the tile and the event dispatcher take part.
#include "tests/prompts/PromptTestSupport.h"

#include "vpn/Quorlin/Quorlin.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using namespace prompts_test;

namespace
{
const std::string ACTION_PRESS = "<wdguiEvent id=\"simple_action_btn_OnPress\">"
                                 "<combobox id=\"simple_headend_combobox\" value=\"vpn.example\"/>"
                                 "</wdguiEvent>";

std::string HexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text)
    {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

std::string Lower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

class PromptEndToEndTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        Sim().SetHostNames({L"vpn.example"});
        Sim().SetDefaultHost(L"vpn.example");
        Sim().SetConnectHost(L"vpn.example");
        StartDisconnected();
        Sim().InjectDefaultHost(L"vpn.example");
        Settle();
        TakeNotices();
    }

    // The host's answer to the credential popup, built from the handler names and submit
    // list that the popup carries, as a host does.
    std::string AnswerPopup(const NoticeView& popup, const std::string& user,
                            const std::string& protectedPassword)
    {
        EXPECT_EQ(popup.Attr("credential_ok_btn", "OnPressID"), "username,password");
        return EventXml(
            popup.Attr("credential_ok_btn", "OnPress"),
            {{"textbox", "username", user}, {"passwordbox", "password", protectedPassword}});
    }

    PromptDesc ExternalSignOn()
    {
        PromptDesc prompt;
        prompt.type = ConnectPromptType::BrowserCookie;
        prompt.message = L"Continue in your browser.";
        prompt.entries = {WebSignOn(L"sso", true)};
        return prompt;
    }
};

TEST_F(PromptEndToEndTest, UserConnectsSignsInWithAProtectedPasswordAndIsConnected)
{
    // 1-4: the action button connects to the chosen host and greys the tile out.
    ASSERT_EQ(SendEvent(ACTION_PRESS), 0);
    const std::vector<ApiCall> connects = CallsNamed(TakeCalls(), "connect");
    ASSERT_EQ(connects.size(), 1u);
    ASSERT_FALSE(connects[0].args.empty());
    EXPECT_EQ(std::get<std::string>(connects[0].args[0]), "vpn.example");
    std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].RootAttr("state"), "Transition");
    EXPECT_EQ(n[0].Attr("simple_action_btn", "disabled"), "true");

    // 5: the API asks for credentials; the host shows the popup and submits.
    Sim().InjectState(ConnectionState::Initializing, ConnectionSubState::None, L"Connecting");
    Sim().InjectPrompt(LoginPrompt());
    Settle();
    n = TakeNoticeViews();
    const NoticeView* popup = FindPopup(n, "credential_dialog");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Root().FirstChild("popup").FirstChild("title").GetAttribute("value"),
              "Wendral Secure Client | vpn.example");
    const std::string protectedPassword = EncryptForHost("c0rrect-h0rse");
    ASSERT_EQ(SendEvent(AnswerPopup(*popup, "alice", protectedPassword)), 0);
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "alice");
    EXPECT_EQ(EntryValue(submits[0], "password"), "c0rrect-h0rse");
    n = TakeNoticeViews();
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));

    // 6: connected.
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    n = TakeNoticeViews();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].Attr("simple_action_btn", "label"), "Disconnect");
    EXPECT_EQ(n[0].RootAttr("state"), "Good");
}

TEST_F(PromptEndToEndTest, ClearPasswordReachesOnlyTheApi)
{
    const std::string clear = "Xyzzy-Plugh-42!";
    std::vector<std::string> notices;
    auto collect = [this, &notices]
    {
        for (std::string& text : TakeNotices())
        {
            notices.push_back(std::move(text));
        }
    };

    Sim().InjectPrompt(LoginPrompt());
    Settle();
    collect();
    TakeCalls();

    // The protected form is real encryption: it is not the text in any letter case or
    // hex spelling, it is longer than the text, and two protections of one text differ.
    const std::string protectedPassword = EncryptForHost(clear);
    ASSERT_FALSE(protectedPassword.empty());
    EXPECT_EQ(Lower(protectedPassword).find(Lower(HexOf(clear))), std::string::npos);
    EXPECT_EQ(protectedPassword.find(clear), std::string::npos);
    EXPECT_GT(protectedPassword.size(), 2 * clear.size());
    EXPECT_NE(EncryptForHost(clear), protectedPassword);
    EXPECT_EQ(DecryptForHost(protectedPassword), clear);

    const std::string event =
        EventXml("credential_ok_btn_OnPress", {{"textbox", "username", "alice"},
                                               {"passwordbox", "password", protectedPassword}});
    EXPECT_EQ(event.find(clear), std::string::npos) << "the event carries the protected form";
    SendEvent(event);
    collect();
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    collect();

    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "password"), clear);

    ASSERT_FALSE(notices.empty());
    for (const std::string& text : notices)
    {
        EXPECT_EQ(text.find(clear), std::string::npos) << text;
    }
    const std::vector<LogRecord> logs = Logs();
    ASSERT_FALSE(logs.empty());
    for (const LogRecord& r : logs)
    {
        EXPECT_EQ(r.message.find(clear), std::string::npos) << r.function << ": " << r.message;
        EXPECT_EQ(Lower(r.message).find(Lower(HexOf(clear))), std::string::npos) << r.message;
    }
}

TEST_F(PromptEndToEndTest, TileButtonCancelsAnExternalBrowserSignOn)
{
    Sim().InjectPrompt(ExternalSignOn());
    Settle();
    TakeNotices();
    TakeCalls();

    SendEvent(ACTION_PRESS);
    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setCanceled");
    EXPECT_EQ(calls[1].name, "UserSubmit");
    EXPECT_TRUE(IsDisposed(TakeNoticeViews(), "browser_dialog"));

    // The button is the tile's own again.
    SendEvent(ACTION_PRESS);
    EXPECT_EQ(CallsNamed(TakeCalls(), "connect").size(), 1u);
}

TEST_F(PromptEndToEndTest, TileButtonStopsCancellingOnceTheBrowserIsGoneWithoutAPrompt)
{
    Sim().InjectPrompt(ExternalSignOn());
    PromptDesc status;
    status.type = ConnectPromptType::StatusOnly;
    status.message = L"Waiting for the browser.";
    Sim().InjectPrompt(status);
    Settle();
    TakeNotices();
    TakeCalls();

    // No prompt is current: the press only closes the browser popup.
    SendEvent(ACTION_PRESS);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(IsDisposed(TakeNoticeViews(), "browser_dialog"));

    SendEvent(ACTION_PRESS);
    EXPECT_EQ(CallsNamed(TakeCalls(), "connect").size(), 1u);
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);
}
} // namespace

// Exit notices: the disabled tile, the exit confirmation popup and the "quit" notice.
#include "tests/notices/NoticesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace noticetest;

namespace
{

// Injects exit notices with a text and a code into the simulated client API and checks what the
// module sends to the host. Exit() waits until the module has settled and takes the notices sent
// since the last take, so each call returns only its own. Every exit starts with an update that
// disables the tile. ExitCode::NeedsConfirmation then opens a popup, and the "quit" notice follows
// only when the host sends back one of its two handler events. The other codes tried here quit at
// once and carry the code as text.
class ExitNoticeTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    std::vector<NoticeView> Exit(const std::wstring& text, int code)
    {
        Sim().InjectExitNotice(text, code);
        Settle();
        return TakeNoticeViews();
    }
};

void ExpectDisabledTile(const NoticeView& n, const std::string& text)
{
    EXPECT_EQ(n.Type(), "update");
    EXPECT_EQ(n.RootAttr("state"), "Error");
    EXPECT_EQ(n.Attr("simple_status", "value"), text);
    EXPECT_EQ(n.Attr("simple_status", "tooltip"), text);
    ExpectAttributes(n, {{"simple_status", "sensitive", "false"},
                         {"simple_action_btn", "label", "Connect"},
                         {"simple_action_btn", "tooltip", "Connect"},
                         {"simple_action_btn", "disabled", "true"}});
    EXPECT_EQ(n.Control("vpn_connect_toggle_menu_item").GetName(), "menuitem");
    EXPECT_EQ(n.Attr("vpn_connect_toggle_menu_item", "label"), "Connect");
    EXPECT_EQ(n.Attr("vpn_connect_toggle_menu_item", "tooltip"), "Connect");
    EXPECT_EQ(n.Attr("vpn_connect_toggle_menu_item", "disabled"), "true");
    EXPECT_EQ(n.Attr("simple_headend_combobox", "disabled"), "true");
    EXPECT_EQ(n.Root().FirstChild("log").GetAttribute("messagehistory"), text);
}

TEST_F(ExitNoticeTest, ConfirmationPopupHasTheDocumentedForm)
{
    const std::vector<NoticeView> n =
        Exit(L"The service is being upgraded & restarts.", ExitCode::NeedsConfirmation);
    ASSERT_EQ(n.size(), 2u);
    ExpectDisabledTile(n[0], "The service is being upgraded & restarts.");
    // Compared as raw text, because a parsed view would hide the attribute order, the indentation
    // and the escaping: "&" in the injected text has to leave as "&amp;".
    const std::string expected =
        "<wdguiNotice module=\"com.tovrin.wendral.presentation.vpn\" type=\"popup\">\n"
        "\t<popup timestamp=\"...\" id=\"exit_conf_popup\" type=\"custom\">\n"
        "\t\t<title value=\"Wendral Secure Client\"/>\n"
        "\t\t<layout>\n"
        "\t\t\t<row>\n"
        "\t\t\t\t<label id=\"exit_conf_label\" value=\"The service is being upgraded &amp; "
        "restarts.\"/>\n"
        "\t\t\t</row>\n"
        "\t\t\t<row>\n"
        "\t\t\t\t<button id=\"exit_conf_btn\" label=\"OK\" OnPress=\"exit_conf_btn_OnPress\" "
        "OnClose=\"exit_conf_btn_OnClose\"/>\n"
        "\t\t\t</row>\n"
        "\t\t</layout>\n"
        "\t</popup>\n"
        "</wdguiNotice>\n";
    EXPECT_EQ(WithoutTimestamp(n[1].Text()), expected);
    // The blanking pattern also matches an empty stamp, so the comparison above can't tell whether
    // a time was written at all.
    EXPECT_FALSE(n[1].PopupAttr("timestamp").empty());
    EXPECT_TRUE(HasLog(LOG_INFO, "Sending App an Exit Notice Prompt"));
    // This message is the beginning of the one found above. A count of 0 shows that CountLog
    // compares whole messages, and that the line for an immediate quit was not logged as well.
    EXPECT_EQ(CountLog("Sending App an Exit Notice"), 0);
    EXPECT_TRUE(Module().IsPopupOpen("exit_conf_popup"));
    // Both handlers map to one kind, so pressing OK and closing the window give the same answer.
    EXPECT_EQ(Module().LookupControl("exit_conf_btn_OnPress"), ControlKind::ExitConfirm);
    EXPECT_EQ(Module().LookupControl("exit_conf_btn_OnClose"), ControlKind::ExitConfirm);
}

TEST_F(ExitNoticeTest, SecondConfirmationReplacesTheFirst)
{
    ASSERT_EQ(Exit(L"first", ExitCode::NeedsConfirmation).size(), 2u);
    const std::vector<NoticeView> n = Exit(L"second", ExitCode::NeedsConfirmation);
    // Tile update, dispose of the old popup, then the new popup. Both popups share one id, so a
    // dispose sent last would name the new one.
    ASSERT_EQ(n.size(), 3u);
    ExpectDisabledTile(n[0], "second");
    EXPECT_TRUE(IsDispose(n[1], "exit_conf_popup"));
    EXPECT_EQ(n[2].PopupAttr("id"), "exit_conf_popup");
    EXPECT_EQ(n[2].Attr("exit_conf_label", "value"), "second");
    EXPECT_TRUE(Module().IsPopupOpen("exit_conf_popup"));

    // One confirmation closes the one popup.
    ASSERT_EQ(SendEvent(Event("exit_conf_btn_OnPress")), 0);
    const std::vector<NoticeView> after = TakeNoticeViews();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(IsDispose(after[0], "exit_conf_popup"));
    EXPECT_EQ(after[1].Type(), "quit");
}

TEST_F(ExitNoticeTest, TextThatDoesNotConvertLeavesValuesUnset)
{
    const std::wstring broken = std::wstring(L"bad ") + static_cast<wchar_t>(0xD800);
    const std::vector<NoticeView> n = Exit(broken, ExitCode::NeedsConfirmation);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_FALSE(n[0].HasAttr("simple_status", "value"));
    EXPECT_FALSE(n[0].HasAttr("simple_status", "tooltip"));
    EXPECT_FALSE(n[0].HasAttr("simple_status", "sensitive")) << "it goes with a text only";
    // Without the label, the check for a missing value would pass for the wrong reason.
    ASSERT_TRUE(n[1].Has("exit_conf_label"));
    EXPECT_FALSE(n[1].HasAttr("exit_conf_label", "value"));
    EXPECT_TRUE(Module().IsPopupOpen("exit_conf_popup"));
}

// The expected text is written out by hand, so the test does not repeat the conversion it checks.
struct ExitCodeCase
{
    std::int32_t code;
    const char* text;
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class ExitCodeTest : public ExitNoticeTest, public ::testing::WithParamInterface<ExitCodeCase>
{
};

TEST_P(ExitCodeTest, QuitsAtOnceWithTheCode)
{
    const std::vector<NoticeView> n = Exit(L"The client must exit.", GetParam().code);
    ASSERT_EQ(n.size(), 2u);
    ExpectDisabledTile(n[0], "The client must exit.");
    EXPECT_EQ(n[1].Type(), "quit");
    // Signed decimal: a negative code keeps its minus sign.
    EXPECT_EQ(n[1].RootAttr("exitcode"), GetParam().text);
    EXPECT_FALSE(n[1].RootAttr("timestamp").empty());
    // The quit notice carries everything in attributes of its root and has no child elements.
    EXPECT_TRUE(n[1].Root().FirstChild().IsNull());
    EXPECT_TRUE(HasLog(LOG_INFO, "Sending App an Exit Notice"));
    EXPECT_FALSE(Module().IsPopupOpen("exit_conf_popup"));
}

// The smallest value, -2147483648, has no positive counterpart in 32 bits, so a conversion that
// negates first would overflow. ExitCode::NeedsConfirmation can't be a row here, as it opens the
// popup instead of quitting.
const ExitCodeCase kExitCodes[] = {
    {0, "0"},
    {1, "1"},
    {-1, "-1"},
    {100003, "100003"},
    {100005, "100005"},
    {-100004, "-100004"},
    {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    {std::numeric_limits<std::int32_t>::max(), "2147483647"},
};

INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeTest, ::testing::ValuesIn(kExitCodes));

class ExitConfirmTest : public ExitNoticeTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ExitConfirmTest, ClosesThePopupAndQuitsWithoutCode)
{
    ASSERT_EQ(Exit(L"Upgrade pending", ExitCode::NeedsConfirmation).size(), 2u);
    ASSERT_EQ(SendEvent(Event(GetParam())), 0);
    const std::vector<NoticeView> n = TakeNoticeViews();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(IsDispose(n[0], "exit_conf_popup"));
    EXPECT_EQ(n[1].Type(), "quit");
    // Starts as true so that GetAttribute has to report the attribute as missing; a flag left
    // untouched fails the test.
    bool hasCode = true;
    n[1].Root().GetAttribute("exitcode", hasCode);
    EXPECT_FALSE(hasCode);
    EXPECT_TRUE(HasLog(LOG_INFO, "Quorlin received user Exit confirmation event."));
    EXPECT_FALSE(Module().IsPopupOpen("exit_conf_popup"));
    // Top-level names outlive the popup.
    EXPECT_EQ(Module().LookupControl("exit_conf_btn_OnPress"), ControlKind::ExitConfirm);
    EXPECT_EQ(Module().LookupControl("exit_conf_btn_OnClose"), ControlKind::ExitConfirm);

    // A confirmation after the popup is gone still quits, without a warning.
    ASSERT_EQ(SendEvent(Event(GetParam())), 0);
    const std::vector<NoticeView> again = TakeNoticeViews();
    // One notice instead of two: with no popup open there is nothing to dispose of, but the
    // handler name still resolves and leads to "quit".
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Type(), "quit");
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);
    // Covers both confirmations: neither of them calls into the client API.
    EXPECT_TRUE(TakeCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Handlers, ExitConfirmTest,
                         ::testing::Values("exit_conf_btn_OnPress", "exit_conf_btn_OnClose"));
} // namespace

// The web-page request: a notice of type 5 whose text is a JSON object with "notice" and
// "url".
#include "tests/notices/NoticesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace noticetest;

namespace
{
// The ampersand in the URL must be escaped in XML, so comparing the popup's url attribute with the
// same address also checks that it survives the round trip.
const std::wstring kPlainRequest =
    LR"({"notice": "Your session needs a sign-in.", "url": "https://portal.example.com/a?b=1&c=2"})";

// Starts the module in the disconnected state and offers the steps that the tests below share.
// Tests that need an alert on screen first call ShowAlert, then Request; the parse errors are read
// from the log afterwards.
class WebPageRequestTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    // Returns the notices taken after the request has settled. The exact counts in the tests hold
    // only because nothing is left over from the start or from ShowAlert, which takes its own
    // notice.
    std::vector<NoticeView> Request(const std::wstring& json, bool sensitive = false)
    {
        Sim().InjectNotice(json, MessageType::WebPage, sensitive);
        Settle();
        return TakeNoticeViews();
    }

    // Takes the alert's own notice, so a later Request begins its list with the closing of that
    // alert. A failed ASSERT leaves only this helper; the calling test runs on.
    void ShowAlert()
    {
        Sim().InjectNotice(L"Network changed", MessageType::Alert, false);
        Settle();
        ASSERT_EQ(TakeNotices().size(), 1u);
    }

    // The messages come back whole, prefix included, which is why the error test compares their
    // length with that of the prefix alone.
    std::vector<std::string> ParseErrors() const
    {
        return ErrorsStartingWith(Logs(), "Notice parse exception: ");
    }
};

TEST_F(WebPageRequestTest, ShowsTheLaunchPopup)
{
    const std::vector<NoticeView> n = Request(kPlainRequest);
    ASSERT_EQ(n.size(), 1u);
    const NoticeView& p = n[0];
    EXPECT_EQ(p.PopupAttr("id"), "url_launch_dialog");
    EXPECT_EQ(p.PopupAttr("type"), "url_launch");
    EXPECT_EQ(p.PopupAttr("url"), "https://portal.example.com/a?b=1&c=2");
    EXPECT_FALSE(PopupElement(p).GetAttribute("sensitive") == "true");
    EXPECT_EQ(PopupChildren(p),
              (std::vector<std::string>{"title", "label", "label", "button", "button"}));
    EXPECT_EQ(PopupElement(p).FirstChild("title").GetAttribute("value"), "Wendral Secure Client");
    ExpectAttributes(p, {{"url_launch_error_label", "value", "Your session needs a sign-in."},
                         {"url_launch_error_label", "sensitive", "false"},
                         {"url_launch_prompt_label", "value", "Open the page in your browser?"},
                         {"url_launch_prompt_label", "sensitive", "false"},
                         {"url_launch_open_browser_btn", "label", "Open Browser"},
                         {"url_launch_dismiss_btn", "label", "Dismiss"}});
    // The host handles both buttons itself.
    EXPECT_EQ(p.Text().find(" On"), std::string::npos);
    EXPECT_FALSE(Module().IsPopupOpen("url_launch_dialog"));
    EXPECT_TRUE(ParseErrors().empty());
}

TEST_F(WebPageRequestTest, FurtherMembersChangeNothing)
{
    const std::vector<NoticeView> plain = Request(kPlainRequest);
    // Brackets inside strings are text, not nesting.
    const std::wstring brackets(500, L'[');
    // The nested "notice" with the value "no" comes before the real one, so a search for the first
    // member of that name would pick the wrong text. The "text" member and the 500 brackets hold
    // openings that are never closed, which is legal inside a string.
    const std::vector<NoticeView> rich =
        Request(LR"({"id": 7, "nested": {"notice": "no", "url": ["x", {"y": null}]}, )"
                LR"("notice": "Your session needs a sign-in.", "flag": true, "text": "[{\"",)"
                LR"( "url": "https://portal.example.com/a?b=1&c=2", "extra": [1, 2.5e3], "b": ")" +
                brackets + L"\"}");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(rich.size(), 1u);
    // The two notices are produced separately and may differ in their timestamps, so these are
    // removed before the comparison.
    EXPECT_EQ(WithoutTimestamp(rich[0].Text()), WithoutTimestamp(plain[0].Text()));
}

TEST_F(WebPageRequestTest, EscapesAndNonAsciiArrive)
{
    const std::vector<NoticeView> n =
        Request(LR"({"url": "https://x.example/\u00e9", "notice": "Caf\u00e9 \"ok\" \u00fc"})");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].PopupAttr("url"), "https://x.example/\xC3\xA9");
    EXPECT_EQ(n[0].Attr("url_launch_error_label", "value"), "Caf\xC3\xA9 \"ok\" \xC3\xBC");
}

TEST_F(WebPageRequestTest, ClosesAShownAlertFirst)
{
    ShowAlert();
    const std::vector<NoticeView> n = Request(kPlainRequest);
    // The order matters as well as the count: the alert's dispose comes first, then the new popup.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(IsDispose(n[0], "ephemeral_alert_popup"));
    EXPECT_EQ(n[1].PopupAttr("id"), "url_launch_dialog");
}

// One text that must be refused. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct BadRequest
{
    const char* name;
    std::wstring json;
};

class WebPageRequestErrorTest : public WebPageRequestTest,
                                public ::testing::WithParamInterface<BadRequest>
{
};

TEST_P(WebPageRequestErrorTest, LogsOneErrorAndShowsNothing)
{
    ShowAlert();
    const std::vector<NoticeView> n = Request(GetParam().json);
    // The alert is closed before the text is read, whatever the text.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(IsDispose(n[0], "ephemeral_alert_popup"));
    const std::vector<std::string> errors = ParseErrors();
    ASSERT_EQ(errors.size(), 1u);
    // Something must follow the prefix, so an error without a reason fails here.
    EXPECT_GT(errors[0].size(), std::string("Notice parse exception: ").size());
    // ParseErrors returns only texts, so the record is looked up again by its message to check
    // where it was logged.
    for (const LogRecord& r : Logs())
    {
        if (r.message == errors[0])
        {
            EXPECT_EQ(r.function, "CVpnQuorlin::HandleNoticeCB");
            EXPECT_EQ(r.source, "vpn/Quorlin/Quorlin");
        }
    }
}

// Builds well-formed JSON with both required members: 200000 opening brackets are matched by
// 200000 closing ones. Only the depth is left as a ground for refusing it.
std::wstring DeepNesting()
{
    return L"{\"notice\": \"n\", \"url\": \"u\", \"x\": " + std::wstring(200000, L'[') +
           std::wstring(200000, L']') + L"}";
}

// "Array" holds the two words as elements, not as members. "FormatDirectives" is invalid because
// its url value is an unquoted %s, and its directives can reach the log with the error. The table
// needs DeepNesting at start-up and must stand before the instantiation that reads it.
const BadRequest kBadRequests[] = {
    {"Unclosed", LR"({"notice": "n", "url": "u")"},
    {"NotJson", L"Please open https://portal.example.com"},
    {"Empty", L""},
    {"MissingUrl", LR"({"notice": "n"})"},
    {"MissingNotice", LR"({"url": "u"})"},
    {"Array", LR"(["notice", "url"])"},
    {"TrailingGarbage", LR"({"notice": "n", "url": "u"} x)"},
    {"FormatDirectives", LR"({"notice": "%s%n%s", "url": %s})"},
    {"TooDeep", DeepNesting()},
};

INSTANTIATE_TEST_SUITE_P(Texts, WebPageRequestErrorTest, ::testing::ValuesIn(kBadRequests),
                         [](const ::testing::TestParamInfo<BadRequest>& p)
                         { return std::string(p.param.name); });

TEST_F(WebPageRequestTest, SensitiveRequestShowsProtectedTextsAndAClearAddress)
{
    const std::vector<NoticeView> n = Request(kPlainRequest, true);
    ASSERT_EQ(n.size(), 1u);
    const NoticeView& p = n[0];
    EXPECT_TRUE(ParseErrors().empty());
    // The host opens the address itself.
    EXPECT_EQ(p.PopupAttr("url"), "https://portal.example.com/a?b=1&c=2");
    const struct
    {
        const char* label;
        const char* clear;
    } labels[] = {{"url_launch_error_label", "Your session needs a sign-in."},
                  {"url_launch_prompt_label", "Open the page in your browser?"}};
    for (const auto& l : labels)
    {
        EXPECT_EQ(p.Attr(l.label, "sensitive"), "true") << l.label;
        EXPECT_EQ(DecryptForHost(p.Attr(l.label, "value")), l.clear) << l.label;
        EXPECT_EQ(p.Text().find(l.clear), std::string::npos) << l.label;
    }
    for (const char* clear : {"portal.example.com", "sign-in"})
    {
        EXPECT_TRUE(Containing({}, Logs(), clear).empty()) << clear;
    }
}

TEST_F(WebPageRequestTest, SensitiveRequestThatIsNotJsonLogsOneErrorWithoutClearText)
{
    const std::vector<NoticeView> n = Request(L"Open portal.example.com to sign-in", true);
    EXPECT_TRUE(n.empty());
    ASSERT_EQ(ParseErrors().size(), 1u);
    for (const char* clear : {"portal.example.com", "sign-in"})
    {
        EXPECT_TRUE(Containing({}, Logs(), clear).empty()) << clear;
    }
}
} // namespace

// The reference host's own parts, without a plug-in: the screen model as notices change
// it, the event documents built from it, the browser page's picture of it, and the
// transcript's order of records.
#include "platform/vpnapi/SimulatorSteps.h"
#include "tests/scenarios/NoticeText.h"
#include "tools/quorlin-host/EventBuilder.h"
#include "tools/quorlin-host/ScenarioRunner.h"
#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/StepHelp.h"
#include "tools/quorlin-host/Transcript.h"
#include "tools/quorlin-host/WebView.h"
#include "vpn/Quorlin/TileIds.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The page from which the ScreenModelTest and EventBuilderTest cases start: SetUp applies it, and
// later notices and user changes are checked against it. The order of its elements is part of the
// fixture, since the page view is read by position: button first, combobox second. The button's
// OnPressID names the combobox, entry "a" starts out selected, and the list holds one group with a
// caption, which has no id, and one row, "r1".
const char* const kSetup =
    "<button id=\"simple_action_btn\" OnPress=\"simple_action_btn_OnPress\" "
    "OnPressID=\"simple_headend_combobox\"/>"
    "<combobox id=\"simple_headend_combobox\" OnSelect=\"box_OnSelect\" "
    "OnSelectID=\"simple_headend_combobox\"><comboitem label=\"a\" selected=\"true\"/>"
    "<comboitem label=\"b\"/></combobox>"
    "<preferences/>"
    "<outlinelistbox id=\"list\" updaterows=\"true\"><listgroup id=\"g\">"
    "<listrowcolumn label=\"Heading\"/><listrow id=\"r1\"><listrowcolumn label=\"1\"/></listrow>"
    "</listgroup></outlinelistbox>";

// The popup's content, nested as rows inside a layout. One test reaches the password box by index
// (layout, second row, first child), so a row added above it would break that path. The buttons
// cover the ways a press can go: "ok" works, "off" is disabled, "nohandler" has no event and
// "gone" is hidden. The "missing" in OnPressID names no control on purpose.
const char* const kDialog =
    "<layout><row><label id=\"user_lbl\" value=\"User\"/>"
    "<textbox id=\"user\" value=\"\" OnPressEnter=\"user_OnPressEnter\" "
    "OnPressEnterID=\"user,pass\"/></row>"
    "<row><passwordbox id=\"pass\" value=\"\"/></row>"
    "<row><button id=\"ok\" OnPress=\"ok_OnPress\" OnPressID=\"user,pass,missing\"/>"
    "<button id=\"off\" disabled=\"true\" OnPress=\"off_OnPress\"/>"
    "<button id=\"nohandler\"/><button id=\"gone\" hidden=\"true\" OnPress=\"g\"/></row>"
    "</layout><closebutton id=\"close\" OnClose=\"close_OnClose\"/>";

// Gives each test a fresh model with one page and one open popup, "dlg". GoogleTest builds a new
// fixture object per test, so changes made in one test do not reach the next.
class ScreenModelTest : public ::testing::Test
{
protected:
    // Also called directly by a test that needs the starting screen back between its cases, so it
    // has to work on a model that already holds a screen. The title goes in before the dialog's
    // content, which makes the layout the popup's second child.
    void SetUp() override
    {
        ASSERT_TRUE(model.Apply(Notice("setup", kSetup).c_str()));
        ASSERT_TRUE(model.Apply(
            Popup("id=\"dlg\" type=\"custom\"", "<title value=\"T\"/>" + std::string(kDialog))
                .c_str()));
    }

    // Reads an attribute wherever the control is, on the page or in a popup. It does not look at
    // the found flag, so a test that cares whether the control exists has to check Find itself.
    std::string Attr(const std::string& id, const std::string& attr) const
    {
        return model.Find(id).control.Get(attr);
    }

    CScreenModel model;
};

TEST_F(ScreenModelTest, UpdatesReachControlsOnThePageAndInPopups)
{
    // One notice with four kinds of target: a control on the page, one inside a popup, one that is
    // not shown yet, and a log line, which belongs to no control.
    ASSERT_TRUE(model.Apply(Notice("update",
                                   "<button id=\"simple_action_btn\" label=\"Connect\"/>"
                                   "<textbox id=\"user\" disabled=\"true\"/>"
                                   "<label id=\"simple_status\" value=\"new\"/>"
                                   "<log messagehistory=\"line\"/>",
                                   " state=\"Good\"")
                                .c_str()));
    EXPECT_EQ(Attr(ActionButtonId, "label"), "Connect");
    // The update named only the label, so the handler from the setup notice must survive:
    // attributes are merged, not replaced as a set.
    EXPECT_EQ(Attr(ActionButtonId, "OnPress"), "simple_action_btn_OnPress");
    EXPECT_EQ(model.Find("user").popup, "dlg");
    EXPECT_EQ(Attr("user", "disabled"), "true");
    EXPECT_EQ(Attr(StatusId, "value"), "new"); // not shown before: joins the page
    const UiScreen s = model.Snapshot();
    // The notice's state attribute ends up as the tray state, and the log element as a history
    // entry.
    EXPECT_EQ(s.tray, "Good");
    ASSERT_EQ(s.history.size(), 1u);
    EXPECT_EQ(s.history[0].text, "line");
}

TEST_F(ScreenModelTest, ChildrenAreReplacedOrUpdatedByRows)
{
    // The same kind of notice with two outcomes: the combobox's entries are replaced as a whole,
    // while the list, marked "updaterows", has its rows merged by id.
    ASSERT_TRUE(model.Apply(
        Notice("update", "<combobox id=\"simple_headend_combobox\"><comboitem label=\"c\"/>"
                         "</combobox>"
                         "<outlinelistbox id=\"list\" updaterows=\"true\"><listgroup id=\"g\">"
                         "<listrowcolumn label=\"New heading\"/><listrow id=\"r2\">"
                         "<listrowcolumn label=\"2\"/></listrow></listgroup></outlinelistbox>")
            .c_str()));
    // The setup gave two entries, "a" and "b"; after the update only "c" is left.
    const UiNode box = model.Find(HeadendId).control;
    ASSERT_EQ(box.children.size(), 1u);
    EXPECT_EQ(box.children[0].Get("label"), "c");
    const UiFound list = model.Find("list");
    ASSERT_EQ(list.control.children.size(), 1u);
    const UiNode& group = list.control.children[0];
    ASSERT_EQ(group.children.size(), 3u); // the caption, row r1 kept, row r2 added
    // The caption has no id to match, yet the new one takes the old one's place. Had it been
    // appended as a row is, the group would have four children instead of three.
    EXPECT_EQ(group.children[0].Get("label"), "New heading");
    EXPECT_EQ(group.children[1].Get("id"), "r1");
    EXPECT_EQ(group.children[2].Get("id"), "r2");
}

TEST_F(ScreenModelTest, AListResentWithoutRowsIsEmptied)
{
    // Attributes alone (no "updaterows") leave the rows; "updaterows" "true" without rows
    // has nothing to update; "false" without rows replaces them with nothing.
    const struct
    {
        const char* attrs;
        // Number of groups left in the list after the notice; the setup gives it one.
        std::size_t groups;
    } cases[] = {
        {"disabled=\"true\"", 1u}, {"updaterows=\"true\"", 1u}, {"updaterows=\"false\"", 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attrs);
        // Puts the list and its group back, so that no case depends on what the one before it
        // left.
        SetUp();
        ASSERT_TRUE(model.Apply(
            Notice("update", std::string("<outlinelistbox id=\"list\" ") + c.attrs + "/>")
                .c_str()));
        EXPECT_EQ(model.Find("list").control.children.size(), c.groups);
    }
}

TEST_F(ScreenModelTest, PopupsOpenChangeAndClose)
{
    // Without content: only the attributes change (the popup is hidden, not rebuilt).
    ASSERT_TRUE(model.Apply(Popup("id=\"dlg\" show=\"false\"", "").c_str()));
    // A hidden popup keeps its controls: they are still found, and only popupShown tells that the
    // user cannot see them.
    EXPECT_TRUE(model.Find("user").found);
    EXPECT_FALSE(model.Find("user").popupShown);
    // With content: replaced.
    ASSERT_TRUE(model.Apply(Popup("id=\"dlg\"", "<label id=\"only\" value=\"x\"/>").c_str()));
    // The new content has no "user", so the old control is gone instead of being merged with the
    // new ones.
    EXPECT_FALSE(model.Find("user").found);
    EXPECT_TRUE(model.Find("only").found);
    ASSERT_TRUE(model.Apply(Popup("id=\"dlg\" dispose=\"true\"", "").c_str()));
    EXPECT_FALSE(model.Find("only").found);
    EXPECT_TRUE(model.Snapshot().popups.empty());
    // Apply reports failure both for well-formed text with the wrong root element and, in the next
    // check, for text that breaks off inside a tag.
    EXPECT_FALSE(model.Apply("<notANotice/>"));
    EXPECT_FALSE(model.Apply("<wdguiNotice"));
    ASSERT_TRUE(model.Apply(Notice("quit", "", " exitcode=\"-5\"").c_str()));
    EXPECT_TRUE(model.QuitRequested());
    // The exit code is kept as the text the notice gave, sign included.
    EXPECT_EQ(model.Snapshot().exitCode, "-5");
}

// Each refusal has its own result, so that a caller can tell a control that is not there from one
// of the wrong type, one that is disabled and an entry that does not exist.
TEST_F(ScreenModelTest, TheUserChangesOnlyWhatAUserCan)
{
    using Change = CScreenModel::Change;
    EXPECT_EQ(model.SetValue("user", "alice"), Change::Done);
    EXPECT_EQ(model.SetValue("nowhere", "x"), Change::NotShown);
    EXPECT_EQ(model.SetValue("ok", "x"), Change::WrongType);
    EXPECT_EQ(model.SetChecked("user", true), Change::WrongType);
    EXPECT_EQ(model.Select(HeadendId, "b"), Change::Done);
    // The box is not editable yet, so a text that matches no entry is refused. Once the update
    // below sets "editable", such a text is accepted and becomes the box's value.
    EXPECT_EQ(model.Select(HeadendId, "zz"), Change::NoSuchEntry);
    ASSERT_TRUE(
        model.Apply(Notice("update", "<combobox id=\"simple_headend_combobox\" editable=\"true\"/>"
                                     "<textbox id=\"user\" disabled=\"true\"/>")
                        .c_str()));
    EXPECT_EQ(model.Select(HeadendId, "typed"), Change::Done);
    EXPECT_EQ(Attr(HeadendId, "value"), "typed");
    EXPECT_EQ(model.SetValue("user", "bob"), Change::Disabled);
    // Two things are checked at once: the refused "bob" changed nothing, and the notice that
    // disabled the box, which gave no value, left the typed "alice" in place.
    EXPECT_EQ(Attr("user", "value"), "alice");
}

TEST_F(ScreenModelTest, ThePasswordIsKeptApartAndShownOnlyWhenAskedFor)
{
    ASSERT_EQ(model.SetPassword("pass", SecureString("s3cret")), CScreenModel::Change::Done);
    ASSERT_TRUE(model.Apply(Notice("update", "<label id=\"simple_status\" value=\"70726f74\" "
                                             "sensitive=\"true\"/>")
                                .c_str()));
    // Wraps its input instead of decrypting it, so that a result shows whether a text went through
    // decryption: "clear(...)" if it did, the bare form if it did not.
    const auto decrypt = [](const std::string& p) { return "clear(" + p + ")"; };
    // The last argument decides whether secrets are shown. The same snapshot is rendered both
    // ways, so any difference comes from that flag alone.
    const Json hidden = CScreenModel::ToJson(model.Snapshot(), decrypt, false);
    const Json shown = CScreenModel::ToJson(model.Snapshot(), decrypt, true);
    EXPECT_EQ(hidden["popups"]["dlg"]["controls"]["pass"]["value"], "****");
    EXPECT_EQ(shown["popups"]["dlg"]["controls"]["pass"]["value"], "s3cret");
    // A sensitive text is decrypted for the transcript only when secrets are shown.
    EXPECT_EQ(hidden["controls"][StatusId]["value"], "****");
    EXPECT_EQ(shown["controls"][StatusId]["value"], "clear(70726f74)");
    // Searches the whole line, since the password could also leak through some field other than
    // the control's value.
    EXPECT_EQ(CTranscript::Line(hidden).find("s3cret"), std::string::npos);
    // A web sign-on's result is a secret as a password is.
    ASSERT_TRUE(model.Apply(
        Popup("id=\"browser_dialog\"", "<webbrowser id=\"sso\" start_url=\"https://s\"/>")
            .c_str()));
    // The sign-on result is set with SetValue like ordinary text, not with SetPassword, so the
    // masking has to come from the type of the control.
    ASSERT_EQ(model.SetValue("sso", "cookie=c00k1e"), CScreenModel::Change::Done);
    const Json signedOn = CScreenModel::ToJson(model.Snapshot(), decrypt, false);
    EXPECT_EQ(signedOn["popups"]["browser_dialog"]["controls"]["sso"]["value"], "****");
    // Only the result is masked; the start address stays readable.
    EXPECT_EQ(signedOn["popups"]["browser_dialog"]["controls"]["sso"]["start_url"], "https://s");
    EXPECT_EQ(CScreenModel::ToJson(model.Snapshot(), decrypt,
                                   true)["popups"]["browser_dialog"]["controls"]["sso"]["value"],
              "cookie=c00k1e");
    // The page view takes no flag for showing secrets: the sign-on result must be missing from it,
    // while the start address must be there.
    const std::string page = CTranscript::Line(PageView(model.Snapshot(), decrypt));
    EXPECT_EQ(page.find("c00k1e"), std::string::npos);
    EXPECT_NE(page.find("https://s"), std::string::npos);
    // The plug-in setting a new value replaces what was typed.
    ASSERT_TRUE(model.Apply(Notice("update", "<passwordbox id=\"pass\" value=\"x\"/>").c_str()));
    // Once the plug-in has set a value, the control must no longer count as typed by the user.
    EXPECT_FALSE(model.Find("pass").control.typed);
}

// What the browser page is given: the screen in notice order, sensitive texts decrypted,
// and no password.
TEST_F(ScreenModelTest, ThePageSeesTheScreenInOrderWithoutPasswords)
{
    ASSERT_EQ(model.SetPassword("pass", SecureString("s3cret")), CScreenModel::Change::Done);
    // Both the value and the tooltip of the label are in protected form, and so is the log line,
    // so each of the three texts has to be decrypted on its own.
    ASSERT_TRUE(model.Apply(Notice("update", "<label id=\"simple_status\" value=\"70726f74\" "
                                             "tooltip=\"70726f74\" sensitive=\"true\"/>"
                                             "<log messagehistory=\"6869\" sensitive=\"true\"/>")
                                .c_str()));
    const Json view =
        PageView(model.Snapshot(), [](const std::string& p) { return "clear(" + p + ")"; });
    const std::string text = CTranscript::Line(view);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    // The closing quote in the search text matters. A decrypted text reads clear(70726f74) and has
    // a bracket after the digits, so it does not match; a protected form passed on as it was would
    // end in the quote and be found.
    EXPECT_EQ(text.find("70726f74\""), std::string::npos) << "a protected form went to the page";
    // In the view, "n" is a node's element name, "a" its attributes and "c" its children.
    const Json& page = view["page"]["c"];
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page[0]["a"]["id"], "simple_action_btn"); // the setup notice's order, not by id
    EXPECT_EQ(page[1]["a"]["id"], "simple_headend_combobox");
    // The status label was not part of the setup notice, so it joined the page last.
    EXPECT_EQ(page.back()["a"]["value"], "clear(70726f74)");
    EXPECT_EQ(view["history"][0], "clear(6869)");
    // The path through the popup: child 1 is the layout (child 0 is the title), its child 1 is the
    // second row, and that row's child 0 is the password box. The name is asserted first, so that
    // a changed layout fails here and not in the checks on the attributes.
    const Json& pass = view["popups"][0]["node"]["c"][1]["c"][1]["c"][0];
    ASSERT_EQ(pass["n"], "passwordbox");
    // The value is left out altogether, not masked; "typed" is how the page learns that something
    // was entered.
    EXPECT_FALSE(pass["a"].contains("value"));
    EXPECT_EQ(pass["typed"], true);
}

TEST(WebViewTest, TheWireMasksTheSecretTexts)
{
    // Apart from the masked values the text must come back unchanged: spacing, tabs, entities and
    // attribute order. The cases include "sensitive" standing before the text it covers, and a ">"
    // inside a quoted value, which must not be taken for the end of the tag.
    const struct
    {
        const char* notice;
        const char* masked;
    } cases[] = {
        {"<label id=\"s\" value=\"abc\" tooltip=\"abc\" sensitive=\"true\"/>",
         "<label id=\"s\" value=\"****\" tooltip=\"****\" sensitive=\"true\"/>"},
        {"<log sensitive=\"true\" messagehistory=\"abc\"/>",
         "<log sensitive=\"true\" messagehistory=\"****\"/>"},
        {"<text value=\"plain &gt; text\" sensitive=\"false\"/>",
         "<text value=\"plain &gt; text\" sensitive=\"false\"/>"},
        // Only the element that says so; an empty text stays empty.
        {"<a><label value=\"x\"/>\n\t<label\tvalue=\"\" sensitive=\"true\"/></a>",
         "<a><label value=\"x\"/>\n\t<label\tvalue=\"\" sensitive=\"true\"/></a>"},
        {"<label value=\"a>b\" sensitive=\"true\"/>", "<label value=\"****\" sensitive=\"true\"/>"},
        // A password and a sign-on's result, whatever the element says.
        {"<passwordbox id=\"p\" value=\"x\"/><webbrowser id=\"w\" start_url=\"u\" value=\"c\"/>",
         "<passwordbox id=\"p\" value=\"****\"/><webbrowser id=\"w\" start_url=\"u\" "
         "value=\"****\"/>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskedNotice(c.notice), c.masked) << c.notice;
}

// Adds an encrypt function to the same page and popup. It wraps the clear text, "pw" becoming
// "enc(pw)", so the expected XML shows which values were passed through it.
class EventBuilderTest : public ScreenModelTest
{
protected:
    // The host's stand-in for the plug-in's Encrypt.
    EncryptFunction encrypt = [](const SecureString& clear) -> std::optional<std::string>
    { return "enc(" + std::string(clear.view()) + ")"; };
};

TEST_F(EventBuilderTest, APressCarriesTheSubmitListWithProtectedPasswords)
{
    // Holds three characters that need escaping inside an attribute, so the expected value is
    // a&lt;&amp;&quot;b.
    ASSERT_EQ(model.SetValue("user", "a<&\"b"), CScreenModel::Change::Done);
    ASSERT_EQ(model.SetPassword("pass", SecureString("pw")), CScreenModel::Change::Done);
    // An empty event name selects the control's usual event, here OnPress. Its submit list is
    // "user,pass,missing"; the event carries the first two in that order, and the id that no
    // control has is skipped without an error.
    const BuiltEvent e = BuildPressEvent(model, "ok", "", encrypt);
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(e.xml, "<wdguiEvent id=\"ok_OnPress\">\n"
                     "\t<textbox id=\"user\" value=\"a&lt;&amp;&quot;b\"/>\n"
                     "\t<passwordbox id=\"pass\" value=\"enc(pw)\"/>\n"
                     "</wdguiEvent>\n");
    // An event has two forms: xml is the one with the protected password, shown is the one for
    // display, where even the encrypted value is masked.
    EXPECT_NE(e.shown.find("<passwordbox id=\"pass\" value=\"****\"/>"), std::string::npos);
    // This search is sound because neither "pass" nor "passwordbox" contains the letters "pw".
    EXPECT_EQ(e.shown.find("pw"), std::string::npos);

    // When encryption gives nothing, the result must carry an error.
    const EncryptFunction failing = [](const SecureString&) { return std::nullopt; };
    EXPECT_FALSE(BuildPressEvent(model, "ok", "", failing).error.empty());
}

TEST_F(EventBuilderTest, WhatCannotBePressedSendsNothing)
{
    const struct
    {
        const char* id;
        const char* event;
        // The reason expected in BuiltEvent::why. "ok" appears with "OnClose" because it has a
        // press handler but none for the event asked for by name.
        const char* why;
    } cases[] = {
        {"off", "", "disabled"},         {"gone", "", "hidden"},
        {"nohandler", "", "no handler"}, {"ok", "OnClose", "no handler"},
        {"missing", "", "not shown"},
    };
    for (const auto& c : cases)
    {
        const BuiltEvent e = BuildPressEvent(model, c.id, c.event, encrypt);
        EXPECT_FALSE(e.sent) << c.id;
        EXPECT_EQ(e.why, c.why) << c.id;
    }
    // The "ok" button itself is not hidden; hiding the popup around it is enough to stop the
    // press.
    ASSERT_TRUE(model.Apply(Popup("id=\"dlg\" show=\"false\"", "").c_str()));
    EXPECT_EQ(BuildPressEvent(model, "ok", "", encrypt).why, "hidden");
}

// With no event name given, the type of the control decides: OnClose for a close button, OnSelect
// for a combobox.
TEST_F(EventBuilderTest, UsualEventsByControlType)
{
    // The close button has no OnCloseID, so there is nothing to submit and the event is a single
    // empty element.
    EXPECT_EQ(BuildPressEvent(model, "close", "", encrypt).xml,
              "<wdguiEvent id=\"close_OnClose\"/>\n");
    // The box was never given a value, so the value sent is the label of its selected entry, "a".
    EXPECT_EQ(BuildPressEvent(model, HeadendId, "", encrypt).xml,
              "<wdguiEvent id=\"box_OnSelect\">\n"
              "\t<combobox id=\"simple_headend_combobox\" value=\"a\"/>\n</wdguiEvent>\n");
    // An empty password stays empty: there is nothing to protect.
    EXPECT_EQ(BuildPressEvent(model, "user", "OnPressEnter", encrypt).xml,
              "<wdguiEvent id=\"user_OnPressEnter\">\n\t<textbox id=\"user\" value=\"\"/>\n"
              "\t<passwordbox id=\"pass\" value=\"\"/>\n</wdguiEvent>\n");
}

TEST_F(EventBuilderTest, FileDialogsAndBrowserErrors)
{
    // A file popup has no controls: its handlers are attributes of the popup itself, and the
    // popup's id is what the event is built from.
    ASSERT_TRUE(model.Apply(
        Popup("id=\"f\" type=\"file\" OnOK=\"f_OnOK\" OnCancel=\"f_OnCancel\"", "").c_str()));
    // The chosen path travels on the event element itself, not on a child. The ampersand is
    // escaped and the backslash stays as it is.
    EXPECT_EQ(BuildFileDialogEvent(model, "f", "C:\\a&b.txt", false).xml,
              "<wdguiEvent id=\"f_OnOK\" value=\"C:\\a&amp;b.txt\"/>\n");
    // The last argument means the dialog was cancelled; it selects OnCancel, and no path is sent.
    EXPECT_EQ(BuildFileDialogEvent(model, "f", "", true).xml, "<wdguiEvent id=\"f_OnCancel\"/>\n");
    EXPECT_EQ(BuildFileDialogEvent(model, "nope", "", false).why, "not shown");
    ASSERT_TRUE(model.Apply(Popup("id=\"b\"", "<webbrowser id=\"w\" OnError=\"w_OnError\" "
                                              "OnErrorID=\"w\"/>")
                                .c_str()));
    EXPECT_EQ(BuildBrowserErrorEvent(model, "w", "timeout").xml,
              "<wdguiEvent id=\"w_OnError\">\n\t<webbrowser id=\"w\" error=\"timeout\"/>\n"
              "</wdguiEvent>\n");
    // "user" is on the screen, but it is a text box, and for a browser error that counts as not
    // shown.
    EXPECT_EQ(BuildBrowserErrorEvent(model, "user", "timeout").why, "not shown");
}

// Keeps what a transcript hands out: the values and their lines.
class CKeepingSink final : public ITranscriptSink
{
public:
    // Takes no lock: the one test that uses it joins its worker before it writes again, so calls
    // do not overlap. The line arrives without its line break, which is added here so that the
    // lines can be compared with the stream.
    void OnRecord(const Json& record, const std::string& line) override
    {
        records.push_back(record);
        lines += line + "\n";
    }
    std::vector<Json> records;
    std::string lines;
};

// Between BeginCall and EndCall the calling thread's records are written at once, while those of
// other threads are held back until the result is out. A reader thus sees a call's own records and
// its result together.
TEST(TranscriptTest, RecordsOfOtherThreadsFollowTheCallsResult)
{
    std::ostringstream out;
    CKeepingSink sink;
    CTranscript transcript(&out, &sink);
    transcript.Write(Json{{"before", 1}});
    transcript.BeginCall();
    transcript.Write(Json{{"own", 1}});
    std::thread worker([&] { transcript.Write(Json{{"worker", 1}}); });
    // Joining here makes sure the worker's record arrives while the call is still open, so the
    // order below comes from the holding back and not from timing.
    worker.join();
    transcript.Write(Json{{"own", 2}});
    transcript.EndCall(Json{{"result", 1}});
    transcript.Write(Json{{"error", "x"}});
    EXPECT_EQ(out.str(), "{\"before\":1}\n{\"own\":1}\n{\"own\":2}\n{\"result\":1}\n"
                         "{\"worker\":1}\n{\"error\":\"x\"}\n");
    // The sink gets each record once, as the value it was and as the line written, in the
    // stream's order (a held record too).
    EXPECT_EQ(sink.lines, out.str());
    ASSERT_EQ(sink.records.size(), 6u);
    // Index 4 is the place after "before", the two "own" records and the result: the held record
    // is handed to the sink when it is released, not when it was written.
    EXPECT_EQ(sink.records[4], (Json{{"worker", 1}}));
    EXPECT_EQ(transcript.Count(), 6u);
    // The record with an "error" key is the one that is counted, and its text is what LastError
    // returns.
    EXPECT_EQ(transcript.Errors(), 1u);
    EXPECT_EQ(transcript.LastError(), "x");
    // Text that is not UTF-8 is replaced, not thrown.
    EXPECT_NO_THROW(transcript.Write(Json{{"notice", std::string("\xff\xfe")}}));
}

TEST(StepHelpTest, EachHostStepsRowIsPrintedInItsColumns)
{
    const std::string help = StepHelpText();
    // A row over two lines, its fields' second line under the first and the help's beside.
    EXPECT_NE(help.find("  file_dialog id, path=\"\",        answer a file popup with OnOK and "
                        "the path, or\n              cancel=false        OnCancel\n"),
              std::string::npos);
    // A name longer than its column pushes the fields, not the help.
    EXPECT_NE(help.find("\n  browser_error id, error=\"\"      the browser control"),
              std::string::npos);
    for (const CScenarioRunner::HostStepRow& row : CScenarioRunner::HostSteps())
    {
        SCOPED_TRACE(row.name);
        // The line break and two spaces before the name and the space after it tie the match to a
        // row's start and whole name, so a longer name that begins the same way does not count.
        EXPECT_NE(help.find("\n  " + std::string(row.name) + " "), std::string::npos);
        // Compares addresses, not contents: the lookup has to return the very row of the table, so
        // HostSteps must hand out the same stored rows on each call and not a fresh copy.
        EXPECT_EQ(CScenarioRunner::FindHostStep(row.name), &row);
    }
    EXPECT_EQ(CScenarioRunner::FindHostStep("teleport"), nullptr);
}

TEST(StepHelpTest, EachSimulatorStepsRowIsPrintedInItsColumns)
{
    const std::string help = StepHelpText();
    // The help stands beside the fields' last line.
    EXPECT_NE(help.find("\n  stats        values, secure_routes, nonsecure_routes, applied, "
                        "firewall,\n               protocols, generate={routes:0,rules:0} (0 to "
                        "200000 routes and\n               firewall rules made up and added)    "
                        "StatsCB\n"),
              std::string::npos);
    // A row without fields, and one without help.
    EXPECT_NE(help.find("\n  service_ready                                     ServiceReadyCB\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n               stats_every_ms=500 (the demo's statistics pace; 0: one "
                        "report)\n\nNumbers: "),
              std::string::npos);
    EXPECT_EQ(help.find(" \n"), std::string::npos); // no line ends in a space
    // The searches below start at this heading, so a host step of the same name, printed elsewhere
    // in the text, cannot stand in for a simulator step.
    const std::size_t section = help.find("\nSimulator steps {\"vpn\":NAME, ...}:\n");
    ASSERT_NE(section, std::string::npos);
    for (const SimulatorStepRow& row : SimulatorSteps())
    {
        SCOPED_TRACE(row.name);
        EXPECT_NE(help.find("\n  " + std::string(row.name) + " ", section), std::string::npos);
        EXPECT_EQ(FindSimulatorStep(row.name), &row);
    }
    EXPECT_EQ(FindSimulatorStep("teleport"), nullptr);
}

TEST(NewestKeptTest, KeepsTheNewestThatFitInBytesAndEntries)
{
    // The byte bound is 8 in all cases. In the second one "abcd" and "ef" make 6 bytes; "ghij"
    // would make 10, so "abcd" goes and 6 bytes remain. In the fourth, the 11-byte text could
    // never fit: it is refused without pushing out "ab" and is not counted as dropped.
    const struct
    {
        const char* what;
        std::vector<std::string> added;
        std::size_t maxEntries;
        std::vector<std::string> kept;
        std::size_t dropped;
    } cases[] = {
        {"all fit", {"ab", "cd"}, 10, {"ab", "cd"}, 0},
        {"the oldest go for the bytes", {"abcd", "ef", "ghij"}, 10, {"ef", "ghij"}, 1},
        {"the oldest go for the count", {"a", "b", "c"}, 2, {"b", "c"}, 1},
        {"one larger than the bound is not kept", {"ab", "abcdefghijk", "cd"}, 10, {"ab", "cd"}, 0},
        {"one exactly the bound replaces all", {"ab", "cd", "abcdefgh"}, 10, {"abcdefgh"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first argument bounds the bytes, the second the number of entries. The container
        // does not measure its entries; Add is told each one's size.
        CNewestKept<std::string> kept(8, c.maxEntries);
        for (const std::string& a : c.added)
            kept.Add(a, a.size());
        std::vector<std::string> seen;
        for (const std::string& k : kept)
            seen.push_back(k);
        EXPECT_EQ(seen, c.kept);
        EXPECT_EQ(kept.Dropped(), c.dropped);
        EXPECT_LE(kept.Bytes(), 8u);
    }
}

// The limit counts bytes, as does the total in the suffix. In the last check a limit of 4 would
// cut "abc\xC3\xA9z" between the two bytes of one character, so the cut moves back to 3 and the
// result is "abc" with the full size, 6. A text within the limit gets no suffix.
TEST(TranscriptTest, AnExcerptIsAShortPrefixCutBetweenCharacters)
{
    EXPECT_EQ(CTranscript::Excerpt("short"), "short");
    EXPECT_EQ(CTranscript::Excerpt(std::string(100000, 'x')),
              std::string(CTranscript::kExcerpt, 'x') + "... (100000 bytes)");
    // "é" is two bytes: a cut inside it moves before it.
    EXPECT_EQ(CTranscript::Excerpt("abc\xC3\xA9z", 4), "abc... (6 bytes)");
}

TEST(TranscriptTest, ADocumentIsANoticeReceivedOrAnEventSent)
{
    // The cases with no document include records that have the right key but the wrong shape: a
    // notice that is a number, a result that is a string and an array at the top level. They must
    // give null and not throw.
    const struct
    {
        const char* record;
        const char* text; // null: no document
        bool notice;
    } cases[] = {
        {R"({"notice":"<wdguiNotice/>"})", "<wdguiNotice/>", true},
        {R"({"result":{"step":"press","code":0,"event":"<wdguiEvent/>"}})", "<wdguiEvent/>", false},
        {R"({"result":{"step":"press","sent":false,"why":"disabled"}})", nullptr, false},
        {R"({"result":{"step":"register","code":0}})", nullptr, false},
        {R"({"notice":7})", nullptr, false},
        {R"({"result":"event"})", nullptr, false},
        {R"({"error":"the host cannot read the notice above"})", nullptr, false},
        {R"(["notice"])", nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        const Json record = Json::parse(c.record);
        // Starts as the opposite of what is expected, so the check below fails if Document leaves
        // the flag unset.
        bool notice = !c.notice;
        const std::string* text = CTranscript::Document(record, notice);
        if (!c.text)
        {
            EXPECT_EQ(text, nullptr);
            // Without a document the flag has no meaning, so it is not checked.
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(*text, c.text);
        EXPECT_EQ(notice, c.notice);
    }
}
} // namespace

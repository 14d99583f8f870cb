// Notices: their exact shape on the wire, the control index, and reading a notice back.
#include "xmlui/XmlUINotice.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace
{
// Part of each expected text for a notice built here; it comes straight after the element name,
// before type.
const std::string kModule = "module=\"com.tovrin.wendral.presentation.vpn\"";

// The time changes from run to run; replacing the value keeps the attribute's place.
std::string WithoutTime(XmlUINotice& notice)
{
    // Changes the notice itself, not a copy. Current is the element that carries the time, the
    // popup in a popup notice and the root in the others, so one line serves all kinds.
    notice.Current().SetAttribute("timestamp", "...");
    return notice.ToString();
}

// Builds a whole popup the way a caller would. CreateElement adds under the current element, here
// the popup, while AppendChild and the parent argument of GetControl place things deeper.
TEST(XmlUINoticeShape, BuildsTheExitConfirmationPopupExactly)
{
    XmlUINotice notice(NoticeType::Popup);
    notice.Current().SetAttribute("id", "exit_conf_popup").SetAttribute("type", "custom");
    notice.CreateElement("title").SetAttribute("value", "...");
    const XmlNode layout = notice.CreateElement("layout");
    const XmlNode row1 = layout.AppendChild("row");
    notice.GetControl(ControlType::Label, "exit_conf_label", row1).SetAttribute("value", "...");
    const XmlNode row2 = layout.AppendChild("row");
    const XmlUICtrl button = notice.GetControl(ControlType::Button, "exit_conf_btn", row2);
    button.SetAttribute("label", "...");
    EXPECT_EQ(button.SetHandler(ControlEvent::OnPress, nullptr), "exit_conf_btn_OnPress");
    // The id already names a button, so the CloseButton asked for is ignored and the same button
    // comes back. The OnClose handler set next therefore lands beside OnPress on one element, as
    // the expected text shows.
    const XmlUICtrl again = notice.GetControl(ControlType::CloseButton, "exit_conf_btn");
    EXPECT_EQ(again.GetType(), ControlType::Button);
    EXPECT_EQ(again.SetHandler(ControlEvent::OnClose, nullptr), "exit_conf_btn_OnClose");

    EXPECT_EQ(WithoutTime(notice),
              "<wdguiNotice " + kModule +
                  " type=\"popup\">\n"
                  "\t<popup timestamp=\"...\" id=\"exit_conf_popup\" type=\"custom\">\n"
                  "\t\t<title value=\"...\"/>\n"
                  "\t\t<layout>\n"
                  "\t\t\t<row>\n"
                  "\t\t\t\t<label id=\"exit_conf_label\" value=\"...\"/>\n"
                  "\t\t\t</row>\n"
                  "\t\t\t<row>\n"
                  "\t\t\t\t<button id=\"exit_conf_btn\" label=\"...\" "
                  "OnPress=\"exit_conf_btn_OnPress\" OnClose=\"exit_conf_btn_OnClose\"/>\n"
                  "\t\t\t</row>\n"
                  "\t\t</layout>\n"
                  "\t</popup>\n"
                  "</wdguiNotice>\n");
}

// Empty notices of each kind, with and without a tag.
struct SkeletonCase
{
    NoticeType type;
    // Null leaves the tag attribute out altogether.
    const char* tag;
    // The complete notice with its time already replaced by dots.
    std::string text;
};

class Skeletons : public testing::TestWithParam<SkeletonCase>
{
};

TEST_P(Skeletons, HaveTheFixedAttributesInOrder)
{
    XmlUINotice notice(GetParam().type, GetParam().tag);
    EXPECT_EQ(WithoutTime(notice), GetParam().text);
    // A notice is valid as soon as it is constructed; no Parse call is needed first.
    EXPECT_TRUE(notice.IsValid());
    EXPECT_EQ(notice.GetType(), GetParam().type);
}

// The tag goes on the root between type and, where the root has one, timestamp. For a popup the
// time moves to the popup child while the tag stays on the root, which the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Types, Skeletons,
    testing::Values(
        SkeletonCase{NoticeType::Update, nullptr,
                     "<wdguiNotice " + kModule + " type=\"update\" timestamp=\"...\"/>\n"},
        SkeletonCase{NoticeType::Update, "stat_update",
                     "<wdguiNotice " + kModule +
                         " type=\"update\" tag=\"stat_update\" timestamp=\"...\"/>\n"},
        SkeletonCase{NoticeType::Setup, nullptr,
                     "<wdguiNotice " + kModule + " type=\"setup\" timestamp=\"...\"/>\n"},
        SkeletonCase{NoticeType::Quit, nullptr,
                     "<wdguiNotice " + kModule + " type=\"quit\" timestamp=\"...\"/>\n"},
        SkeletonCase{NoticeType::Popup, nullptr,
                     "<wdguiNotice " + kModule +
                         " type=\"popup\">\n\t<popup timestamp=\"...\"/>\n</wdguiNotice>\n"},
        SkeletonCase{NoticeType::Popup, "t",
                     "<wdguiNotice " + kModule +
                         " type=\"popup\" tag=\"t\">\n\t<popup timestamp=\"...\"/>\n"
                         "</wdguiNotice>\n"}));

TEST(XmlUINoticeShape, TheTimeStampIsTheLocalTimeInTheFixedForm)
{
    XmlUINotice notice(NoticeType::Update);
    const std::string stamp = notice.Current().GetAttribute("timestamp");
    // regex_match must cover the whole string, so nothing may precede or follow the two-digit
    // groups. Just the form is checked, not whether the time is right.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << stamp;
}

TEST(XmlUINoticeShape, UpdateControlsSitUnderTheRootBesideTheState)
{
    XmlUINotice notice(NoticeType::Update);
    // The state is an attribute of the root, written after timestamp. Setting it again below, once
    // a button exists, overwrites the value in place: the result has a single state, Paused, and
    // no trace of Good.
    notice.SetState(TrayState::Good);
    notice.GetControl(ControlType::Button, "simple_action_btn").SetAttribute("label", "Connect");
    notice.SetState(TrayState::Paused);
    EXPECT_EQ(WithoutTime(notice), "<wdguiNotice " + kModule +
                                       " type=\"update\" timestamp=\"...\" state=\"Paused\">\n"
                                       "\t<button id=\"simple_action_btn\" label=\"Connect\"/>\n"
                                       "</wdguiNotice>\n");
}

// The index is asked before anything is made. A second request for x returns the button,
// disregarding both the Label type and the row, so row stays empty, and a label set through one
// handle is seen through the other.
TEST(XmlUINoticeControls, AnIdNamesOneElementWhateverTypeOrParentIsAskedLater)
{
    XmlUINotice notice(NoticeType::Popup);
    const XmlNode row = notice.CreateElement("layout").AppendChild("row");
    const XmlUICtrl first = notice.GetControl(ControlType::Button, "x");
    const XmlUICtrl second = notice.GetControl(ControlType::Label, "x", row);
    EXPECT_EQ(second.GetType(), ControlType::Button);
    second.SetAttribute("label", "L");
    EXPECT_EQ(first.GetAttribute("label"), "L");
    EXPECT_TRUE(row.FirstChild().IsNull());
}

// Elements are appended in the order of the requests, b before a, not sorted by id. The id is
// written when the element is made, so attributes set by the caller follow it.
TEST(XmlUINoticeControls, DifferentIdsAreMadeInTheOrderAskedWithTheIdFirst)
{
    XmlUINotice notice(NoticeType::Update);
    notice.GetControl(ControlType::Label, "b");
    notice.GetControl(ControlType::CheckBox, "a").SetAttribute("checked", "true");
    EXPECT_EQ(WithoutTime(notice), "<wdguiNotice " + kModule +
                                       " type=\"update\" timestamp=\"...\">\n"
                                       "\t<label id=\"b\"/>\n"
                                       "\t<checkbox id=\"a\" checked=\"true\"/>\n"
                                       "</wdguiNotice>\n");
}

// None of these requests may leave an element behind, which the final comparison of the whole text
// proves.
TEST(XmlUINoticeControls, NullOrUnknownArgumentsGiveNullControls)
{
    XmlUINotice notice(NoticeType::Update);
    EXPECT_TRUE(notice.GetControl(ControlType::Button, nullptr).IsNull());
    EXPECT_EQ(notice.GetControl(ControlType::Button, nullptr).GetType(), ControlType::NoControl);
    EXPECT_TRUE(notice.GetControl(ControlType::NoControl, "n").IsNull());
    // A null parent passed explicitly is refused, whereas leaving the parent out means the current
    // element. A failed lookup used as parent thus gives a null control instead of a misplaced
    // one.
    EXPECT_TRUE(notice.GetControl(ControlType::Button, "p", XmlNode()).IsNull());
    XmlDoc other;
    // The parent must belong to this notice's own document; a valid node of another one is
    // refused.
    EXPECT_TRUE(notice.GetControl(ControlType::Button, "o", other.CreateRoot("r")).IsNull());
    EXPECT_EQ(WithoutTime(notice),
              "<wdguiNotice " + kModule + " type=\"update\" timestamp=\"...\"/>\n");
}

// Setting by id works on controls already in the index and does not create them. An unknown or
// null id returns an empty name, unlike SetHandler on a null control, which still returns
// _OnPress.
TEST(XmlUINoticeControls, SetHandlerByIdNamesAndListsOrChangesNothing)
{
    XmlUINotice notice(NoticeType::Update);
    notice.GetControl(ControlType::Button, "simple_action_btn");
    EXPECT_EQ(
        notice.SetHandler("simple_action_btn", ControlEvent::OnPress, "simple_headend_combobox"),
        "simple_action_btn_OnPress");
    // Taken after the time was replaced by dots, so the second text can differ just by what the
    // two failing calls did.
    const std::string before = WithoutTime(notice);
    EXPECT_EQ(notice.SetHandler("never_requested", ControlEvent::OnPress, "a"), "");
    EXPECT_EQ(notice.SetHandler(nullptr, ControlEvent::OnPress, "a"), "");
    EXPECT_EQ(WithoutTime(notice), before);
    EXPECT_NE(before.find("<button id=\"simple_action_btn\" "
                          "OnPress=\"simple_action_btn_OnPress\" "
                          "OnPressID=\"simple_headend_combobox\"/>"),
              std::string::npos);
}

TEST(XmlUINoticeControls, IdsOwnedByTheCallerMayChangeAfterwards)
{
    XmlUINotice notice(NoticeType::Update);
    // Long enough, at 42 characters, to live on the heap in the common string implementations, so
    // the pointer passed on refers to a buffer that can be overwritten.
    std::string id = "a_control_id_too_long_for_any_small_string";
    notice.GetControl(ControlType::Label, id.c_str());
    const std::string copy = id;
    // Same length, so the string has room and overwrites its buffer in place. An index that had
    // kept the caller's pointer would now hold 42 letters z, miss the copy below and make a new
    // Button instead of finding the Label.
    id.assign(id.size(), 'z');
    EXPECT_EQ(notice.GetControl(ControlType::Button, copy.c_str()).GetType(), ControlType::Label);
}

TEST(XmlUINoticeControls, AreBuiltFromThePoolWithoutAHeapAllocationEach)
{
    // Without a working counter the comparison at the end would say nothing, so the test is
    // skipped rather than passed.
    if (!xmlui_test::AllocationCountAvailable())
    {
        GTEST_SKIP() << "no allocation count under this run-time";
    }
    XmlUINotice notice(NoticeType::Popup);
    const XmlNode layout = notice.CreateElement("layout");
    // Read after the notice and its layout exist, so their own allocations are not counted.
    const std::size_t before = xmlui_test::AllocationCount();
    for (int i = 0; i < 50; ++i)
    {
        const char* const ids[] = {"credential_username_textbox", "credential_password_box"};
        // A stack buffer keeps the test's own ids off the heap; a std::string here could add to
        // the count. The longest id, credential_username_textbox_48, has 30 characters and fits.
        char id[64];
        std::snprintf(id, sizeof id, "%s_%d", ids[i % 2], i);
        const XmlNode row = layout.AppendChild("row");
        // The id and the three attributes make four per control, hence 200. One temporary string
        // for the long value alone would cost 50 allocations and break the limit.
        notice.GetControl(ControlType::TextBox, id, row)
            .SetAttribute("value", "a value long enough to need a heap block as a string")
            .SetAttribute("disabled", "false")
            .SetAttribute("maxlength", "32");
        notice.GetControl(ControlType::Label, id, row); // found in the index
    }
    // 50 rows and 50 controls with 200 attributes; at most one further pool block.
    EXPECT_LE(xmlui_test::AllocationCount() - before, 1u);
}

// Reading a notice back.
TEST(XmlUINoticeParse, ReadsTheTypeAndIndexesTheControls)
{
    // Starts as an update so that reading quit afterwards shows the type was taken from the text.
    XmlUINotice notice(NoticeType::Update);
    ASSERT_TRUE(notice.Parse("<wdguiNotice module=\"m\" type=\"quit\" id=\"root\">"
                             "<row id=\"r\"><label id=\"l\" value=\"1\"/></row>"
                             "<layout><row><button id=\"b\"/></row></layout>"
                             "<label id=\"l\" value=\"2\"/>"
                             "<checkbox id=\"\"/>"
                             "</wdguiNotice>"));
    EXPECT_TRUE(notice.IsValid());
    EXPECT_EQ(notice.GetType(), NoticeType::Quit);
    EXPECT_EQ(notice.Current().GetName(), "wdguiNotice");
    // The later of two equal ids wins; nested controls are found.
    EXPECT_EQ(notice.GetControl(ControlType::Label, "l").GetAttribute("value"), "2");
    // Asked for as a Label but found as the nested button: after Parse an id takes precedence over
    // the requested type, just as in a notice built by calls.
    EXPECT_EQ(notice.GetControl(ControlType::Label, "b").GetType(), ControlType::Button);
    EXPECT_EQ(notice.SetHandler("b", ControlEvent::OnPress, nullptr), "b_OnPress");
    // Neither the root nor other elements with ids are controls.
    EXPECT_EQ(notice.SetHandler("root", ControlEvent::OnPress, nullptr), "");
    // Must come before the next line, which creates a label with this id; from then on r would
    // name a control and the call would succeed. This differs from an event, whose index holds a
    // row too.
    EXPECT_EQ(notice.SetHandler("r", ControlEvent::OnPress, nullptr), "");
    EXPECT_EQ(notice.GetControl(ControlType::Label, "r").GetName(), "label");
}

// A popup notice built by the constructor has the popup as its current element; after Parse the
// current element is the root, whatever the type. Controls requested without a parent then go
// under the root, beside the popup and not inside it.
TEST(XmlUINoticeParse, KeepsTheRootAsCurrentForAPopup)
{
    XmlUINotice notice(NoticeType::Update);
    ASSERT_TRUE(notice.Parse("<wdguiNotice type=\"popup\"><popup id=\"p\"/></wdguiNotice>"));
    EXPECT_EQ(notice.GetType(), NoticeType::Popup);
    EXPECT_EQ(notice.Current().GetName(), "wdguiNotice");
    EXPECT_EQ(notice.GetControl(ControlType::Popup, "p").GetType(), ControlType::Popup);
}

struct NoticeParseCase
{
    const char* what;
    const char* text;
    // Expected both as the result of Parse and from IsValid afterwards.
    bool accepted;
    NoticeType type; // starting from a setup notice
};

// A type attribute must be present and not empty, but its name need not be known: Quit with a
// capital is accepted and the type stays Setup. A caller that must know whether the type was
// recognised cannot tell from the return value.
const NoticeParseCase kNoticeParseCases[] = {
    {"quit", "<wdguiNotice type=\"quit\"/>", true, NoticeType::Quit},
    {"refresh", "<wdguiNotice type=\"refresh_approval_wizard_ui\"/>", true,
     NoticeType::RefreshApprovalWizardUi},
    {"unknown type keeps the previous one", "<wdguiNotice type=\"Quit\"/>", true,
     NoticeType::Setup},
    {"declaration first", "<?xml version=\"1.0\"?><wdguiNotice type=\"update\"/>", true,
     NoticeType::Update},
    {"missing type", "<wdguiNotice module=\"m\"/>", false, NoticeType::Setup},
    {"empty type", "<wdguiNotice type=\"\"/>", false, NoticeType::Setup},
    {"other root", "<wdguiEvent type=\"quit\"/>", false, NoticeType::Setup},
    {"malformed", "<wdguiNotice type=\"quit\">", false, NoticeType::Setup},
    {"null", nullptr, false, NoticeType::Setup},
};

class NoticeParsing : public testing::TestWithParam<NoticeParseCase>
{
};

TEST_P(NoticeParsing, AcceptsAndTypesAsExpected)
{
    const NoticeParseCase& c = GetParam();
    // Setup is not the type named by any of the texts, so a result of Setup means that the
    // previous type was kept.
    XmlUINotice notice(NoticeType::Setup);
    EXPECT_EQ(notice.Parse(c.text), c.accepted) << c.what;
    // The notice was valid before Parse, so in the rejected cases this shows that a failure takes
    // the validity away.
    EXPECT_EQ(notice.IsValid(), c.accepted) << c.what;
    EXPECT_EQ(notice.GetType(), c.type) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Texts, NoticeParsing, testing::ValuesIn(kNoticeParseCases));

// A failed Parse does not restore the earlier notice: the document is empty afterwards. The index
// has to be emptied with it, since its entry for b would refer to an element that is gone.
TEST(XmlUINoticeParse, AFailedParseForgetsTheControlsItHad)
{
    XmlUINotice notice(NoticeType::Update);
    notice.GetControl(ControlType::Button, "b");
    EXPECT_FALSE(notice.Parse("<wdguiNotice"));
    EXPECT_EQ(notice.SetHandler("b", ControlEvent::OnPress, nullptr), "");
    EXPECT_EQ(notice.ToString(), "");
}
} // namespace

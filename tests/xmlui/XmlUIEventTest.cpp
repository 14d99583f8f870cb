// Events: what makes one valid, and how the module finds the values in it.
#include "xmlui/XmlUIEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(XmlUIEvent, ReadsTheCertificateWarningAnswer)
{
    const XmlUIEvent event("<wdguiEvent id=\"cwarn_connect_btn_OnPress\">\n"
                           "\t<checkbox id=\"cwarn_import_cert_checkbox\" checked=\"true\"/>\n"
                           "</wdguiEvent>\n");
    // Stops the test here on failure, since an invalid event gives an empty id and null controls,
    // and the checks below would just repeat the failure.
    ASSERT_TRUE(event.IsValid());
    EXPECT_EQ(event.GetId(), "cwarn_connect_btn_OnPress");
    const XmlUICtrl box = event.GetControl("cwarn_import_cert_checkbox");
    EXPECT_EQ(box.GetType(), ControlType::CheckBox);
    EXPECT_EQ(box.GetAttribute("checked"), "true");
}

struct ValidityCase
{
    const char* what;
    const char* text;
    bool valid;
};

// A valid event needs well-formed text, a wdguiEvent root with a non-empty id, and no NUL in any
// attribute. The reference 4294967296 is 2 to the power of 32, which would wrap to 0 in 32 bits
// and so pass for a NUL. Each valid case must use the id x_OnPress, because the test compares
// against that name.
const ValidityCase kValidityCases[] = {
    {"no children", "<wdguiEvent id=\"x_OnPress\"/>", true},
    {"byte-order mark and declaration",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<wdguiEvent id=\"x_OnPress\"/>",
     true},
    {"another element first", "<other/><wdguiEvent id=\"x_OnPress\"/>", true},
    {"empty id", "<wdguiEvent id=\"\"><textbox id=\"t\" value=\"v\"/></wdguiEvent>", false},
    {"no id", "<wdguiEvent><textbox id=\"t\" value=\"v\"/></wdguiEvent>", false},
    {"notice root", "<wdguiNotice id=\"x_OnPress\"/>", false},
    {"root name in other case", "<wdguievent id=\"x_OnPress\"/>", false},
    {"malformed", "<wdguiEvent id=\"x_OnPress\">", false},
    {"stray text after the root", "<wdguiEvent id=\"x_OnPress\"/>!", false},
    {"empty text", "", false},
    // A NUL from a character reference would end the text wherever it is passed on.
    {"NUL in the handler name", "<wdguiEvent id=\"x_OnPress&#0;anything\"/>", false},
    {"NUL in a control's value",
     "<wdguiEvent id=\"x_OnPress\"><textbox id=\"t\" value=\"bob&#0;evil\"/></wdguiEvent>", false},
    {"hexadecimal NUL in a nested element",
     "<wdguiEvent id=\"x_OnPress\"><row><checkbox id=\"t\" label=\"&#x000;\"/></row>"
     "</wdguiEvent>",
     false},
    {"NUL in a value before the id",
     "<wdguiEvent id=\"x_OnPress\"><textbox value=\"&#0;\" id=\"t\"/></wdguiEvent>", false},
    {"NUL in an element without an id",
     "<wdguiEvent id=\"x_OnPress\"><row note=\"&#0;\"/><textbox id=\"t\"/></wdguiEvent>", false},
    {"NUL in an element's id",
     "<wdguiEvent id=\"x_OnPress\"><textbox id=\"t&#0;\" value=\"v\"/></wdguiEvent>", false},
    {"reference beyond 32 bits",
     "<wdguiEvent id=\"x_OnPress\"><textbox id=\"t\" value=\"&#4294967296;\"/></wdguiEvent>",
     false},
    {"other control characters",
     "<wdguiEvent id=\"x_OnPress\"><textbox id=\"t\" value=\"&#1;&#x1F;\"/></wdguiEvent>", true},
    {"null text", nullptr, false},
};

class Validity : public testing::TestWithParam<ValidityCase>
{
};

// Validity is all or nothing: an invalid event has an empty id and a null root, even where the
// root itself was readable.
TEST_P(Validity, FollowsTheRootAndItsId)
{
    const ValidityCase& c = GetParam();
    const XmlUIEvent event(c.text);
    EXPECT_EQ(event.IsValid(), c.valid) << c.what;
    EXPECT_EQ(event.GetId(), c.valid ? "x_OnPress" : "") << c.what;
    EXPECT_EQ(event.Root().IsNull(), !c.valid) << c.what;
    if (!c.valid)
    {
        // "t" is the control's id in many of the invalid cases and x_OnPress the root's, so this
        // shows that nothing indexed before the fault was met stays reachable.
        EXPECT_TRUE(event.GetControl("t").IsNull()) << c.what;
        EXPECT_TRUE(event.GetControl("x_OnPress").IsNull()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Validity, testing::ValuesIn(kValidityCases));

class EventIndex : public testing::Test
{
protected:
    // The id "user" occurs twice, first inside two nested elements and later directly under the
    // root. The webbrowser element has no id and the label an empty one, so neither can be looked
    // up by id.
    const XmlUIEvent m_event{"<wdguiEvent id=\"prompt_ok_OnPress\" value=\"C:\\stats.txt\">"
                             "<layout><row><textbox id=\"user\" value=\"first\"/></row></layout>"
                             "<row id=\"r1\"/>"
                             "<textbox id=\"user\" value=\"&lt;second&#33;&gt;\"/>"
                             "<passwordbox id=\"pw\" value=\"\"/>"
                             "<checkbox id=\"save\" checked=\"TRUE\"/>"
                             "<combobox id=\"group\"><comboitem label=\"A\"/>"
                             "<comboitem label=\"B\" selected=\"true\"/></combobox>"
                             "<webbrowser error=\"timeout\"/>"
                             "<label id=\"\"/>"
                             "</wdguiEvent>"};
};

// The expected text also shows that references are decoded: &lt; and &gt; give the angle brackets
// and &#33; the exclamation mark.
TEST_F(EventIndex, TheLaterOfTwoEqualIdsWinsAndNestingDoesNotMatter)
{
    ASSERT_TRUE(m_event.IsValid());
    EXPECT_EQ(m_event.GetControl("user").GetAttribute("value"), "<second!>");
}

// Any element with an id can be found, whether or not its name is that of a control; such elements
// report NoControl as their type.
TEST_F(EventIndex, HoldsElementsOfAnyNameAndTheRootUnderTheHandlerName)
{
    EXPECT_EQ(m_event.GetControl("r1").GetName(), "row");
    EXPECT_EQ(m_event.GetControl("r1").GetType(), ControlType::NoControl);
    const XmlUICtrl root = m_event.GetControl("prompt_ok_OnPress");
    EXPECT_EQ(root.GetName(), "wdguiEvent");
    EXPECT_EQ(root.GetType(), ControlType::NoControl);
    EXPECT_EQ(root.GetAttribute("value"), "C:\\stats.txt");
}

// A missing control can be read without a check and gives "", the same as the present but empty
// "pw". Just IsNull tells the two apart.
TEST_F(EventIndex, MissingControlsAndValuesReadAsEmpty)
{
    const XmlUICtrl missing = m_event.GetControl("nothing");
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.GetType(), ControlType::NoControl);
    EXPECT_EQ(missing.GetAttribute("value"), "");
    EXPECT_TRUE(m_event.GetControl(nullptr).IsNull());
    // The label with an empty id must not be found under the empty name.
    EXPECT_TRUE(m_event.GetControl("").IsNull());
    EXPECT_EQ(m_event.GetControl("pw").GetAttribute("value"), "");
}

// The value "TRUE" is not folded to lower case, so a comparison with "true" fails.
TEST_F(EventIndex, OnlyExactlyTrueIsChecked)
{
    EXPECT_NE(m_event.GetControl("save").GetAttribute("checked"), "true");
}

// The result is the label of the item marked selected, the second one here, not an attribute of
// the combobox.
TEST_F(EventIndex, ComboboxesReportTheirSelectedItem)
{
    EXPECT_EQ(GetSelectedValue(m_event.GetControl("group")), "B");
}

// Elements without an id are reached by walking down from the root, which Root and FirstNode both
// give.
TEST_F(EventIndex, RootAttributesAndTheBrowserChildAreReachable)
{
    EXPECT_EQ(m_event.Root().GetAttribute("value"), "C:\\stats.txt");
    EXPECT_EQ(m_event.Root().FirstChild("webbrowser").GetAttribute("error"), "timeout");
    EXPECT_EQ(m_event.FirstNode("wdguiEvent").FirstChild("webbrowser").GetAttribute("error"),
              "timeout");
}

// Events of a few controls and of a form of many fields, each id once and some twice (the
// later in document order must win), nested or not.
class LargeIndex : public testing::TestWithParam<int>
{
};

// Every third field is nested in a row and every fourth occurs again at the end. With 500 fields
// that makes 625 controls; field12 is both nested and repeated, and must read "late12".
TEST_P(LargeIndex, FindsEveryIdAndTheLaterOfTwo)
{
    const int fields = GetParam();
    std::string text = "<wdguiEvent id=\"form_OnPress\">";
    for (int i = 0; i < fields; ++i)
    {
        const std::string id = "field" + std::to_string(i);
        text += (i % 3 == 0 ? "<row><textbox id=\"" : "<textbox id=\"") + id + "\" value=\"v" +
                std::to_string(i) + "\"/>" + (i % 3 == 0 ? "</row>" : "");
    }
    // Appended after all the first occurrences, so these are the later ones in document order.
    // Their different element name lets the type check show which of the two was found.
    for (int i = 0; i < fields; i += 4)
    {
        text += "<passwordbox id=\"field" + std::to_string(i) + "\" value=\"late" +
                std::to_string(i) + "\"/>";
    }
    text += "</wdguiEvent>";
    const XmlUIEvent event(text.c_str());
    ASSERT_TRUE(event.IsValid());
    for (int i = 0; i < fields; ++i)
    {
        const XmlUICtrl control = event.GetControl(("field" + std::to_string(i)).c_str());
        const bool late = i % 4 == 0;
        EXPECT_EQ(control.GetAttribute("value"), (late ? "late" : "v") + std::to_string(i)) << i;
        EXPECT_EQ(control.GetType(), late ? ControlType::PasswordBox : ControlType::TextBox) << i;
    }
    EXPECT_EQ(event.GetControl("form_OnPress").GetName(), "wdguiEvent");
    // Near misses of real ids: "field" is a prefix of every field id, and "form_OnPres" lacks the
    // last letter of the root's.
    for (const char* missing : {"", "field", "field-1", "fields", "form_OnPres", "zzz", "a"})
    {
        EXPECT_TRUE(event.GetControl(missing).IsNull()) << missing;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, LargeIndex, testing::Values(1, 24, 31, 32, 33, 500));

// The row tags are never closed, so the parser is led 100000 levels down before the text ends. The
// constructor must return with an invalid event and not exhaust the stack.
TEST(XmlUIEventDepth, ADeeplyNestedEventIsInvalidNotACrash)
{
    std::string text = "<wdguiEvent id=\"x\">";
    for (int i = 0; i < 100000; ++i)
    {
        text += "<row>";
    }
    const XmlUIEvent event(text.c_str());
    EXPECT_FALSE(event.IsValid());
    EXPECT_EQ(event.GetId(), "");
}
} // namespace

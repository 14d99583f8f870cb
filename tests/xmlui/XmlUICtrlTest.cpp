// Controls: their type, their handler names and submit lists, and the combobox value.
#include "xmlui/XmlUICtrl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Walks the four children beside the expected types, one step each, so the order of elements in
// the text and of entries in the array must match. The capitalised Button gives NoControl because
// names are compared exactly, and row is an element but no control.
TEST(XmlUICtrlType, ComesFromTheElementName)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<r><row/><closebutton/><Button/><webbrowser/></r>"));
    XmlNode child = doc.FirstNode("r").FirstChild();
    const ControlType expected[] = {ControlType::NoControl, ControlType::CloseButton,
                                    ControlType::NoControl, ControlType::WebBrowser};
    for (ControlType type : expected)
    {
        EXPECT_EQ(XmlUICtrl(child).GetType(), type) << child.GetName();
        child = child.NextSibling();
    }
    // A control made without an element has NoControl, the same type a real row element reports,
    // so the type alone does not tell a null control from an element that is no control; IsNull
    // does.
    EXPECT_EQ(XmlUICtrl().GetType(), ControlType::NoControl);
    EXPECT_TRUE(XmlUICtrl().IsNull());
}

// The type belongs to the element the handle refers to now. Each assignment must work it out
// afresh, or the row would still report CheckBox and the null node would keep a type with no
// element behind it.
TEST(XmlUICtrlType, IsDerivedAgainOnAssignment)
{
    XmlDoc doc;
    const XmlNode root = doc.CreateRoot("r");
    XmlUICtrl control = root.AppendChild("checkbox");
    EXPECT_EQ(control.GetType(), ControlType::CheckBox);
    control = root.AppendChild("row");
    EXPECT_EQ(control.GetType(), ControlType::NoControl);
    control = XmlNode();
    EXPECT_TRUE(control.IsNull());
    EXPECT_EQ(control.GetType(), ControlType::NoControl);
}

// SetHandler on an element given as text; the element is written back afterwards.
struct HandlerCase
{
    const char* what;
    const char* element;
    ControlEvent event;
    // Null means no list and removes a list attribute already there; an empty string writes the
    // attribute with an empty value.
    const char* submitIds;
    // Expected both as the return value of SetHandler and as what GetHandler reads afterwards.
    const char* name;
    // The whole serialised document, final newline included, so the order of attributes counts as
    // well as their values.
    const char* after;
};

// A handler attribute that already holds a name keeps it: OnClose="y" stays y. One that is missing
// or empty is given the id, an underscore and the attribute name, so x and OnPress give x_OnPress.
// Attributes already present are changed in place; new ones go to the end, handler before list.
const HandlerCase kHandlerCases[] = {
    {"first handler with a submit list", "<button id=\"x\"/>", ControlEvent::OnPress, "a,b",
     "x_OnPress", "<button id=\"x\" OnPress=\"x_OnPress\" OnPressID=\"a,b\"/>\n"},
    {"again without a list removes the list",
     "<button id=\"x\" OnPress=\"x_OnPress\" OnPressID=\"a,b\"/>", ControlEvent::OnPress, nullptr,
     "x_OnPress", "<button id=\"x\" OnPress=\"x_OnPress\"/>\n"},
    {"a name already given survives", "<closebutton id=\"c\" OnClose=\"y\"/>",
     ControlEvent::OnClose, nullptr, "y", "<closebutton id=\"c\" OnClose=\"y\"/>\n"},
    {"a new list replaces the old one in place",
     "<combobox id=\"g\" OnSelect=\"n\" OnSelectID=\"old\" disabled=\"false\"/>",
     ControlEvent::OnSelect, "new", "n",
     "<combobox id=\"g\" OnSelect=\"n\" OnSelectID=\"new\" disabled=\"false\"/>\n"},
    {"an empty handler attribute is named", "<button id=\"x\" OnPress=\"\" label=\"L\"/>",
     ControlEvent::OnPress, nullptr, "x_OnPress",
     "<button id=\"x\" OnPress=\"x_OnPress\" label=\"L\"/>\n"},
    {"no id", "<popup/>", ControlEvent::OnOK, "f", "_OnOK",
     "<popup OnOK=\"_OnOK\" OnOKID=\"f\"/>\n"},
    {"an empty submit list is still a list", "<textbox id=\"t\"/>", ControlEvent::OnPressEnter, "",
     "t_OnPressEnter", "<textbox id=\"t\" OnPressEnter=\"t_OnPressEnter\" OnPressEnterID=\"\"/>\n"},
    {"events are independent", "<button id=\"b\" OnPress=\"b_OnPress\"/>", ControlEvent::OnClose,
     nullptr, "b_OnClose", "<button id=\"b\" OnPress=\"b_OnPress\" OnClose=\"b_OnClose\"/>\n"},
};

class Handlers : public testing::TestWithParam<HandlerCase>
{
};

TEST_P(Handlers, AreNamedAndWrittenAsExpected)
{
    const HandlerCase& c = GetParam();
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse(c.element));
    // FirstNode without a name gives the root whatever it is called, which lets one body serve
    // buttons, popups and comboboxes.
    const XmlUICtrl control = doc.FirstNode();
    // The control is const, yet this call changes the document: constness covers the handle, not
    // the element. The two checks below depend on that change having been made.
    EXPECT_EQ(control.SetHandler(c.event, c.submitIds), c.name) << c.what;
    EXPECT_EQ(control.GetHandler(c.event), c.name) << c.what;
    EXPECT_EQ(doc.ToString(), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Handlers, testing::ValuesIn(kHandlerCases));

// The returned name is still composed, here from an empty id, but there is no element to store it
// on, so GetHandler finds nothing. A non-empty return is therefore no proof that a handler was
// set.
TEST(XmlUICtrlHandlers, ANullControlChangesNothingAndNamesNoId)
{
    const XmlUICtrl null;
    EXPECT_EQ(null.SetHandler(ControlEvent::OnPress, "a"), "_OnPress");
    EXPECT_EQ(null.GetHandler(ControlEvent::OnPress), "");
}

TEST(XmlUICtrlHandlers, SetIdFollowsTheAttributeRules)
{
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("label").SetId("a").SetAttribute("value", "v");
    // If the null call removed the id, setting b would append it after value. The expected text
    // has id first, so the attribute keeps its place through the null call and b overwrites it.
    e.SetId(nullptr);
    e.SetId("b");
    EXPECT_EQ(doc.ToString(), "<label id=\"b\" value=\"v\"/>\n");
}

// The value a combobox reports.
struct SelectedCase
{
    const char* what;
    const char* element;
    // Empty stands both for a combobox with nothing selected and for an element that is no
    // combobox.
    const char* value;
};

// The rules in order: the element must be named exactly combobox; a non-empty value attribute is
// the answer; otherwise it is the label of the first direct comboitem child whose selected is
// exactly true. With value="", X is passed over as unselected and B is returned.
const SelectedCase kSelectedCases[] = {
    {"value wins", "<combobox value=\"A\"><comboitem label=\"B\" selected=\"true\"/></combobox>",
     "A"},
    {"empty value: the selected item",
     "<combobox value=\"\"><comboitem label=\"X\"/><comboitem label=\"B\" selected=\"true\"/>"
     "</combobox>",
     "B"},
    {"no value: the selected item",
     "<combobox><comboitem label=\"B\" selected=\"true\"/></combobox>", "B"},
    {"two selected: the first",
     "<combobox><comboitem label=\"B\" selected=\"true\"/><comboitem label=\"C\" "
     "selected=\"true\"/></combobox>",
     "B"},
    {"none selected", "<combobox><comboitem label=\"B\"/></combobox>", ""},
    {"only exactly true selects",
     "<combobox><comboitem label=\"B\" selected=\"True\"/><comboitem label=\"C\" "
     "selected=\"1\"/><comboitem label=\"D\" selected=\"true \"/></combobox>",
     ""},
    {"other children are passed over",
     "<combobox><row label=\"R\" selected=\"true\"/><comboitem label=\"B\" "
     "selected=\"true\"/></combobox>",
     "B"},
    {"nested items do not count",
     "<combobox><row><comboitem label=\"B\" selected=\"true\"/></row></combobox>", ""},
    {"not a combobox", "<textbox value=\"A\"/>", ""},
    {"name differs in case", "<Combobox value=\"A\"/>", ""},
    {"empty combobox", "<combobox/>", ""},
};

class SelectedValue : public testing::TestWithParam<SelectedCase>
{
};

TEST_P(SelectedValue, IsReadByTheRule)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse(GetParam().element));
    EXPECT_EQ(GetSelectedValue(doc.FirstNode()), GetParam().value) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectedValue, testing::ValuesIn(kSelectedCases));

// A null handle gives the same empty answer as an element that is no combobox, so the result of a
// failed lookup can be passed in without a check.
TEST(XmlUICtrlSelectedValue, OfANullHandleIsEmpty)
{
    EXPECT_EQ(GetSelectedValue(XmlNode()), "");
}
} // namespace

// Children written in their printed form must read exactly as the same children built as
// nodes and printed: every case builds both documents and compares their text.
#include "xmlui/XmlPrintedChildren.h"

#include "xmlui/XmlDoc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cwchar>
#include <string>
#include <string_view>

namespace
{
using namespace std::string_view_literals;

// One attribute value, as a wide text, and as a 7-bit narrow text where it has one.
struct ValueCase
{
    const char* what;
    std::wstring wide;
};

std::wstring WithUnit(std::wstring text, wchar_t unit, std::wstring rest)
{
    text += unit;
    return text + rest;
}

const ValueCase kValueCases[] = {
    {"plain", L"10.0.0.0/255.255.255.0"},
    {"empty", L""},
    {"double quote: single-quoted", L"say \"hi\""},
    {"both quotes", L"it's \"so\""},
    {"references", L"a<b>&c"},
    {"line breaks and tab", L"one\ntwo\r\tthree"},
    {"a control character", WithUnit(L"a", 0x01, L"b")},
    {"beyond 7 bits", WithUnit(L"caf", 0xE9, L" \x20AC")},
    {"a NUL ends it", WithUnit(L"ab", 0, L"cd")},
    {"a NUL after a wide character", WithUnit(WithUnit(L"x", 0xE9, L""), 0, L"y")},
#if WCHAR_MAX > 0xFFFF
    {"does not convert", WithUnit(L"a", 0xD800, L"")},
#endif
};

class PrintedValue : public testing::TestWithParam<ValueCase>
{
};

// A group with a heading node and two rows after it: a row of an id and one cell, and an
// empty row.
TEST_P(PrintedValue, ReadsAsTheTreePrintsIt)
{
    const std::wstring& value = GetParam().wide;

    XmlDoc tree;
    XmlNode group = tree.CreateRoot("notice").AppendChild("list").AppendChild("listgroup");
    group.AppendChild("listrowcolumn").SetAttribute("label", "heading");
    XmlNode row = group.AppendChild("listrow").SetAttribute("id", "r0");
    row.AppendChild("listrowcolumn").SetAttribute("label", value);
    group.AppendChild("listrow");

    XmlDoc printed;
    XmlNode printedGroup =
        printed.CreateRoot("notice").AppendChild("list").AppendChild("listgroup");
    printedGroup.AppendChild("listrowcolumn").SetAttribute("label", "heading");
    XmlPrintedChildren rows(printedGroup);
    rows.Open("listrow");
    rows.Attribute("id", "r0"sv);
    rows.Open("listrowcolumn");
    rows.Attribute("label", std::wstring_view(value));
    rows.Close();
    rows.Close();
    rows.Open("listrow");
    rows.Close();

    EXPECT_EQ(printed.ToString(), tree.ToString());
}

INSTANTIATE_TEST_SUITE_P(Values, PrintedValue, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& param)
                         {
                             std::string name;
                             for (const char c : std::string(param.param.what))
                             {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Rows of `count` cells each, as nodes and printed, in two documents.
struct TwoLists
{
    XmlDoc tree;
    XmlDoc printed;
    XmlNode treeList = tree.CreateRoot("notice").AppendChild("list");
    XmlNode printedList = printed.CreateRoot("notice").AppendChild("list");
};

TEST(PrintedChildren, ManyRowsAcrossPiecesReadAsTheTree)
{
    TwoLists lists;
    XmlPrintedChildren rows(lists.printedList);
    for (int i = 0; i < 20000; ++i)
    {
        const std::string id = "id_secure_ipv4_" + std::to_string(i);
        const std::wstring label = L"10." + std::to_wstring(i / 256) + L"." +
                                   std::to_wstring(i % 256) + L".0/255.255.255.0";
        XmlNode row = lists.treeList.AppendChild("listrow").SetAttribute("id", id.c_str());
        row.AppendChild("listrowcolumn").SetAttribute("label", label);
        rows.Open("listrow");
        rows.Attribute("id", std::string_view(id));
        rows.Open("listrowcolumn");
        rows.Attribute("label", std::wstring_view(label));
        rows.Close();
        rows.Close();
    }
    EXPECT_EQ(lists.printed.ToString(), lists.tree.ToString());
}

TEST(PrintedChildren, AValueLargerThanAPieceIsWrittenWhole)
{
    TwoLists lists;
    const std::wstring huge(100 * 1024, L'&');
    lists.treeList.AppendChild("row").SetAttribute("a", "before");
    lists.treeList.AppendChild("row").SetAttribute("label", huge);
    XmlPrintedChildren rows(lists.printedList);
    rows.Open("row");
    rows.Attribute("a", "before"sv);
    rows.Close();
    rows.Open("row");
    rows.Attribute("label", std::wstring_view(huge));
    rows.Close();
    EXPECT_EQ(lists.printed.ToString(), lists.tree.ToString());
}

TEST(PrintedChildren, PartsReadAsTheirWholeUpToANul)
{
    TwoLists lists;
    lists.treeList.AppendChild("row").SetAttribute("label", L"10.0.0.0/8 (a\"b)");
    lists.treeList.AppendChild("row").SetAttribute("label", L"ab");
    XmlPrintedChildren rows(lists.printedList);
    const std::wstring_view route[] = {L"10.0.0.0"sv, L"/"sv, L"8"sv, L" ("sv, L"a\"b"sv, L")"sv};
    rows.Open("row");
    rows.Attribute("label", route, std::size(route));
    rows.Close();
    const std::wstring_view cut[] = {L"a"sv, std::wstring_view(L"b\0c", 3), L"d"sv};
    rows.Open("row");
    rows.Attribute("label", cut, std::size(cut));
    rows.Close();
    EXPECT_EQ(lists.printed.ToString(), lists.tree.ToString());
}

// What a node handle refuses (an empty name, an element too deep to write) leaves out the
// element and all it holds; attributes after a child are not written either.
TEST(PrintedChildren, RefusedElementsLeaveOutTheirContent)
{
    TwoLists lists;
    XmlNode kept = lists.treeList.AppendChild("row").SetAttribute("id", "1");
    kept.AppendChild("cell");
    XmlPrintedChildren rows(lists.printedList);
    rows.Open("row");
    rows.Attribute("id", "1"sv);
    rows.Open("");
    rows.Attribute("lost", "yes"sv);
    rows.Open("inner");
    rows.Close();
    rows.Close();
    rows.Open("cell");
    rows.Close();
    rows.Attribute("late", "no"sv);
    rows.Close();
    // Deeper than MaxOpen: the elements from there on are left out.
    for (int depth = 0; depth < XmlPrintedChildren::MaxOpen + 2; ++depth)
    {
        rows.Open("deep");
    }
    for (int depth = 0; depth < XmlPrintedChildren::MaxOpen + 2; ++depth)
    {
        rows.Close();
    }
    XmlNode deep = lists.treeList;
    for (int depth = 0; depth < XmlPrintedChildren::MaxOpen; ++depth)
    {
        deep = deep.AppendChild("deep");
    }
    EXPECT_EQ(lists.printed.ToString(), lists.tree.ToString());
}

// Printed children are text only: the handles pass over them, and the element is still
// printed with its children when it has nothing but printed ones.
TEST(PrintedChildren, HandlesPassOverThem)
{
    XmlDoc doc;
    XmlNode list = doc.CreateRoot("notice").AppendChild("list");
    {
        XmlPrintedChildren rows(list);
        rows.Open("row");
        rows.Close();
    }
    EXPECT_TRUE(list.FirstChild().IsNull());
    EXPECT_EQ(doc.ToString(), "<notice>\n\t<list>\n\t\t<row/>\n\t</list>\n</notice>\n");

    XmlPrintedChildren none{XmlNode()};
    none.Open("row");
    none.Attribute("id", "1"sv);
    none.Close();
}
} // namespace

// The document core: the exact text form on output, what the reader accepts and refuses, and
// the handle operations.
#include "xmlui/XmlDoc.h"

#include "xmlui/RapidXmlConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Attribute values and how the printer must write them: double quotes unless the value holds
// a double quote; inside, < > & escaped; an apostrophe escaped only between single quotes;
// line feed, carriage return and tab as character references, whatever the quotes.
struct QuotingCase
{
    // Handed to SetAttribute as it stands, without any escaping.
    const char* value;
    // The whole text of the document, not just the value, including the line feed that ends it.
    const char* written;
};

// Two rules meet in the value '" : the double quote forces single quotes around the value, and
// these in turn force the apostrophe to become &apos;. Alone, as in it's, the apostrophe stays as
// it is, because the value is then written in double quotes.
const QuotingCase kQuotingCases[] = {
    {"plain", "<e a=\"plain\"/>\n"},
    {"", "<e a=\"\"/>\n"},
    {"say \"hi\"", "<e a='say \"hi\"'/>\n"},
    {"it's", "<e a=\"it's\"/>\n"},
    {"A&B<C>", "<e a=\"A&amp;B&lt;C&gt;\"/>\n"},
    {"'\"", "<e a='&apos;\"'/>\n"},
    {"<\"&'>", "<e a='&lt;\"&amp;&apos;&gt;'/>\n"},
    {"\xC3\xA9t\xC3\xA9", "<e a=\"\xC3\xA9t\xC3\xA9\"/>\n"},
    {"line 1\nline 2", "<e a=\"line 1&#10;line 2\"/>\n"},
    {"\r\n\t", "<e a=\"&#13;&#10;&#9;\"/>\n"},
    {"say\n\"hi\"\t", "<e a='say&#10;\"hi\"&#9;'/>\n"},
    {"\n&\n", "<e a=\"&#10;&amp;&#10;\"/>\n"},
};

class AttributeQuoting : public testing::TestWithParam<QuotingCase>
{
};

// Checks the exact text and then the way back: reading that text must restore the value, so no
// quote, line break or tab may be lost between writer and reader.
TEST_P(AttributeQuoting, IsWrittenByTheRuleAndReadBackUnchanged)
{
    XmlDoc doc;
    doc.CreateRoot("e").SetAttribute("a", GetParam().value);
    const std::string text = doc.ToString();
    EXPECT_EQ(text, GetParam().written);

    // A second document, so that the value found comes from the text and not from the tree that
    // was built.
    XmlDoc again;
    ASSERT_TRUE(again.Parse(text.c_str()));
    EXPECT_EQ(again.FirstNode("e").GetAttribute("a"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, AttributeQuoting, testing::ValuesIn(kQuotingCases));

// XML 1.0 carries no control character but tab, line feed and carriage return, not even as
// a reference: every other one is written as U+FFFD, in attribute values and in text, by
// whatever way it came into the document.
#define XML_REPLACEMENT "\xEF\xBF\xBD"
// Kept apart from QuotingCase because these values do not survive a round trip: the replacement
// character takes the place of the original.
struct ControlCase
{
    const char* value;
    const char* written;
};

// The third row mixes both kinds: 1F, 0B and 0C are replaced, while tab, line feed and carriage
// return between them become references. 7F lies outside the replaced range and passes unchanged.
const ControlCase kControlCases[] = {
    {"\x01", "<e a=\"" XML_REPLACEMENT "\"/>\n"},
    {"bell\x07 and escape\x1B[0m",
     "<e a=\"bell" XML_REPLACEMENT " and escape" XML_REPLACEMENT "[0m\"/>\n"},
    {"\x1F\t\x0B\n\x0C\r",
     "<e a=\"" XML_REPLACEMENT "&#9;" XML_REPLACEMENT "&#10;" XML_REPLACEMENT "&#13;\"/>\n"},
    {"say \"\x08\"", "<e a='say \"" XML_REPLACEMENT "\"'/>\n"},
    {"\x7F stays", "<e a=\"\x7F stays\"/>\n"},
};

class ControlCharacters : public testing::TestWithParam<ControlCase>
{
};

TEST_P(ControlCharacters, AreWrittenAsTheReplacementCharacterInAttributes)
{
    XmlDoc doc;
    doc.CreateRoot("e").SetAttribute("a", GetParam().value);
    EXPECT_EQ(doc.ToString(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Values, ControlCharacters, testing::ValuesIn(kControlCases));

// Every level is one tab deeper, also beyond the run of tabs that the printer writes at once,
// and a notice far beyond the printer's first buffer comes out whole.
TEST(XmlDocOutput, IndentsEveryLevelByOneTab)
{
    XmlDoc doc;
    XmlNode node = doc.CreateRoot("n0");
    // The expected text grows from both ends: each level is added after the opening part and
    // before the closing part, and the two are joined at the end.
    std::string opening = "<n0>\n";
    std::string closing = "</n0>\n";
    const int levels = 40;
    for (int level = 1; level < levels; ++level)
    {
        const std::string name = "n" + std::to_string(level);
        node = node.AppendChild(name.c_str());
        const std::string tabs(static_cast<std::size_t>(level), '\t');
        // The innermost element has no children, so it is written as one self-closing line and
        // adds nothing to the closing part. With 40 levels counted from 0, it is n39 and stands
        // behind 39 tabs.
        const bool last = level == levels - 1;
        opening +=
            tabs + "<" + name + (last ? " a=\"" + std::string(20000, 'v') + "\"/>\n" : ">\n");
        closing = last ? closing : tabs + "</" + name + ">\n" + closing;
    }
    // After the loop, node is the innermost element. Its 20,000 characters are what takes the text
    // past a small first buffer.
    node.SetAttribute("a", std::string(20000, 'v').c_str());
    EXPECT_EQ(doc.ToString(), opening + closing);
}

// The printer looks at a value eight bytes at a time: a character that needs a reference or
// other quotes is found at every position of a longer value, and its neighbours in the code
// table pass unchanged.
TEST(XmlDocOutput, FindsEveryCharacterThatNeedsAReferenceWhereverItStands)
{
    const struct
    {
        char c;
        const char* open; // the quote the value is written in
        const char* written;
    } specials[] = {
        {'<', "\"", "&lt;"},
        {'>', "\"", "&gt;"},
        {'&', "\"", "&amp;"},
        {'\n', "\"", "&#10;"},
        {'\t', "\"", "&#9;"},
        {'\x01', "\"", XML_REPLACEMENT},
        {'\x1F', "\"", XML_REPLACEMENT},
        {'"', "'", "\""},
        {'\'', "\"", "'"},
    };
    for (const auto& special : specials)
    {
        // Lengths at and around multiples of eight: after the full groups of eight, 0, 1 or 7
        // characters are left over, so both the grouped scan and the remainder are covered.
        for (const std::size_t length : {8, 9, 15, 16, 17, 23})
        {
            for (std::size_t at = 0; at < length; ++at)
            {
                std::string value(length, 'x');
                value[at] = special.c;
                XmlDoc doc;
                doc.CreateRoot("e").SetAttribute("a", value.c_str());
                // replace changes value itself and the result is copied. That is harmless here,
                // since the document made its own copy in SetAttribute. For '<' at position 2 of
                // 8, the expected value is xx&lt;xxxxx.
                const std::string expected = value.replace(at, 1, special.written);
                EXPECT_EQ(doc.ToString(),
                          std::string("<e a=") + special.open + expected + special.open + "/>\n")
                    << "character " << int(special.c) << " at " << at << " of " << length;
            }
        }
    }
    // Holds the characters next to the special ones, such as the space after 1F, % before &, and =
    // between < and >. A range check that is off by one would change one of them.
    const std::string neighbours = " !#$%()*+,-./09:;=?@[]^_`{|}~\x7F\xC3\xA9";
    XmlDoc doc;
    doc.CreateRoot("e").SetAttribute("a", neighbours.c_str());
    EXPECT_EQ(doc.ToString(), "<e a=\"" + neighbours + "\"/>\n");
}

TEST(XmlDocOutput, WritesControlCharactersOfEveryOriginAsTheReplacementCharacter)
{
    XmlDoc doc;
    const XmlNode root = doc.CreateRoot("e");
    // The wide overload converts to UTF-8 on its way into the tree, and a control character that
    // enters this way must be replaced as well.
    root.SetAttribute("wide", std::wstring_view(L"server\x02name"));
    EXPECT_EQ(doc.ToString(), "<e wide=\"server" XML_REPLACEMENT "name\"/>\n");

    // Element text, also from a numeric reference that the reader translated.
    XmlDoc parsed;
    // The reader turns &#1; into the character itself, so the replacement has to happen on output,
    // where it also catches the raw 03. The tab in the text is allowed and stays.
    ASSERT_TRUE(parsed.Parse("<e a='x&#1;y'>one&#2;two\x03\tend</e>"));
    EXPECT_EQ(parsed.ToString(), "<e a=\"x" XML_REPLACEMENT "y\">one" XML_REPLACEMENT
                                 "two" XML_REPLACEMENT "\tend</e>\n");
}
#undef XML_REPLACEMENT

TEST(XmlDocOutput, LaysOutTheShortenedPopupNoticeExactly)
{
    XmlDoc doc;
    // SetAttribute returns the node, which lets the calls be chained and the result kept.
    // Attributes are written in the order in which they were set.
    const XmlNode root = doc.CreateRoot("wdguiNotice")
                             .SetAttribute("module", "com.tovrin.wendral.presentation.vpn")
                             .SetAttribute("type", "popup");
    const XmlNode popup = root.AppendChild("popup")
                              .SetAttribute("timestamp", "...")
                              .SetAttribute("id", "exit_conf_popup")
                              .SetAttribute("type", "custom");
    popup.AppendChild("button")
        .SetAttribute("id", "exit_conf_btn")
        .SetAttribute("OnPress", "exit_conf_btn_OnPress");

    EXPECT_EQ(doc.ToString(),
              "<wdguiNotice module=\"com.tovrin.wendral.presentation.vpn\" type=\"popup\">\n"
              "\t<popup timestamp=\"...\" id=\"exit_conf_popup\" type=\"custom\">\n"
              "\t\t<button id=\"exit_conf_btn\" OnPress=\"exit_conf_btn_OnPress\"/>\n"
              "\t</popup>\n"
              "</wdguiNotice>\n");
}

// The document may hold several top-level nodes, but ToString starts from the first. An empty
// document gives an empty string without even a line feed.
TEST(XmlDocOutput, WritesOnlyTheFirstTopLevelNodeAndNothingForAnEmptyDocument)
{
    XmlDoc doc;
    EXPECT_EQ(doc.ToString(), "");
    doc.CreateRoot("a");
    doc.CreateRoot("b");
    EXPECT_EQ(doc.ToString(), "<a/>\n");
    // A null name creates nothing and returns a null handle instead of failing.
    EXPECT_TRUE(doc.CreateRoot(nullptr).IsNull());
}

TEST(XmlDocOutput, WritesALargeDocumentToTheLastLineFeed)
{
    // A statistics report can run to megabytes: the text is complete however long it is,
    // escapes and quoting rules included.
    XmlDoc doc;
    const XmlNode root = doc.CreateRoot("list");
    std::string expected = "<list>\n";
    // Odd and even rows take different paths through the printer. Row 1 is written in double
    // quotes with A&amp;B&lt;C&gt;, and row 0 in single quotes because its value holds "hi" in
    // double quotes.
    for (int i = 0; i < 3000; ++i)
    {
        const std::string n = std::to_string(i);
        const std::string value = "row " + n + (i % 2 != 0 ? " A&B<C>" : " say \"hi\"");
        root.AppendChild("row").SetAttribute("label", value.c_str());
        expected += i % 2 != 0 ? "\t<row label=\"row " + n + " A&amp;B&lt;C&gt;\"/>\n"
                               : "\t<row label='row " + n + " say \"hi\"'/>\n";
    }
    expected += "</list>\n";
    EXPECT_EQ(doc.ToString(), expected);
}

TEST(XmlDocOutput, WritesLineBreaksInElementTextAsTheyAre)
{
    XmlDoc doc;
    // The same line feed is treated in two ways: it becomes &#10; in the attribute but stays raw
    // in the text. The &amp; is decoded on reading and escaped again on writing.
    ASSERT_TRUE(doc.Parse("<e a='x\ny'>one\ntwo\t&amp;</e>"));
    EXPECT_EQ(doc.ToString(), "<e a=\"x&#10;y\">one\ntwo\t&amp;</e>\n");
}

// Apart from line breaks and tabs in attribute values, the text is what rapidxml's own
// printer (default flags) writes for the same tree, for everything the reader keeps.
const char* const kLayoutTexts[] = {
    "<a/>",
    "<a b=\"1\" c='it&apos;s' d='\"q\"' e=\"&lt;&amp;&gt;\"/>",
    "<r><x><y z=\"1\"/><y/></x><x/><w><v><u/></v></w></r>",
    "<r>some text &amp; more</r>",
    "<r>text<c/></r>",
    "<r><c/>text after</r>",
    "<r>  spaced\nlines  </r>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
    "<r><?xml version='1.0'?><a/></r>",
    "<r a=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" b=''/>",
    "<r><!-- dropped --><a/><![CDATA[kept as value?]]></r>",
};

TEST(XmlDocOutput, LaysOutEveryTreeAsRapidXmlPrintsIt)
{
    for (const char* text : kLayoutTexts)
    {
        XmlDoc doc;
        ASSERT_TRUE(doc.Parse(text)) << text;

        // rapidxml parses in place: it changes the text and its nodes point into it. It therefore
        // needs a writable copy with the terminating zero, which must live as long as the
        // reference document.
        std::vector<char> copy(text, text + std::strlen(text) + 1);
        rapidxml::xml_document<char> reference;
        // Uses the reader's own flags, so that both trees keep and drop the same nodes and any
        // difference comes from the printer.
        reference.parse<xmlui_detail::ParseFlags>(copy.data());
        std::string expected;
        // Prints the first top-level node alone, as ToString does. For the text with a leading
        // declaration, that node is the declaration and not <r/>. Dereferencing is fine because
        // each text in the table yields at least one node.
        rapidxml::print(std::back_inserter(expected), *reference.first_node(), 0);

        EXPECT_EQ(doc.ToString(), expected) << text;
    }
}

TEST(XmlDocOutput, ReplacesWhatTheBufferHeldAndKeepsItsMemory)
{
    XmlDoc large;
    const XmlNode root = large.CreateRoot("list");
    // Enough rows for the buffer to grow well beyond what the small document needs later.
    for (int i = 0; i < 2000; ++i)
    {
        root.AppendChild("row").SetAttribute("label", "a label of a row");
    }
    XmlDoc small;
    small.CreateRoot("e").SetAttribute("a", "1");

    std::string buffer = "left over from before";
    // The old content must be replaced, not appended to.
    large.ToString(buffer);
    EXPECT_EQ(buffer, large.ToString());
    const std::size_t capacity = buffer.capacity();
    small.ToString(buffer);
    EXPECT_EQ(buffer, "<e a=\"1\"/>\n");
    // Writing a short text must not shrink the buffer, so a caller who reuses one buffer for many
    // documents saves the repeated allocations.
    EXPECT_EQ(buffer.capacity(), capacity);
    // An empty document clears the buffer instead of leaving the previous text in it.
    XmlDoc().ToString(buffer);
    EXPECT_EQ(buffer, "");
}

// What the reader accepts, and the element that FirstNode then finds.
struct ParseCase
{
    const char* what;
    const char* text;
    // What Parse must return. True does not imply that there is a root: empty text and white space
    // are accepted and leave a document without nodes.
    bool accepted;
    const char* rootName; // looked up with FirstNode when accepted; null: none expected
};

// Shows how lenient the reader is: closing tags are not matched against the opening name, and
// several top-level elements are allowed. Loose text outside the root, missing quotes and anything
// left unclosed are refused.
const ParseCase kParseCases[] = {
    {"empty text", "", true, nullptr},
    {"white space only", " \t\r\n", true, nullptr},
    {"plain root", "<wdguiEvent id=\"x\"/>", true, "wdguiEvent"},
    {"byte-order mark", "\xEF\xBB\xBF<wdguiEvent id=\"x\"/>", true, "wdguiEvent"},
    {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wdguiEvent id=\"x\"/>", true,
     "wdguiEvent"},
    {"mark and declaration", "\xEF\xBB\xBF<?xml version='1.0'?><wdguiEvent id=\"x\"/>", true,
     "wdguiEvent"},
    {"comment, doctype, processing instruction",
     "<!-- c --><!DOCTYPE wdguiEvent [<!ELEMENT a ANY>]><?pi x?><wdguiEvent id=\"x\"/>", true,
     "wdguiEvent"},
    {"CDATA and text inside", "<wdguiEvent id=\"x\"><![CDATA[<b>]]> text </wdguiEvent>", true,
     "wdguiEvent"},
    {"mismatched closing tag", "<wdguiEvent id=\"x\"><row></col></wdguiEvent>", true, "wdguiEvent"},
    {"several top-level elements", "<a/><wdguiEvent id=\"x\"/>", true, "wdguiEvent"},
    {"stray letter after the root", "<wdguiEvent id=\"x\"/>x", false, nullptr},
    {"text before the root", "x<wdguiEvent id=\"x\"/>", false, nullptr},
    {"unclosed element", "<wdguiEvent id=\"x\">", false, nullptr},
    {"unquoted value", "<wdguiEvent id=x/>", false, nullptr},
    {"unterminated value", "<wdguiEvent id=\"x/>", false, nullptr},
    {"unterminated comment", "<!-- <wdguiEvent id=\"x\"/>", false, nullptr},
    {"closing tag at top level", "</wdguiEvent>", false, nullptr},
};

class Reading : public testing::TestWithParam<ParseCase>
{
};

TEST_P(Reading, AcceptsOrRefusesAndFindsTheRoot)
{
    const ParseCase& c = GetParam();
    XmlDoc doc;
    EXPECT_EQ(doc.Parse(c.text), c.accepted) << c.what;
    // The id is checked too, so the element found is the intended one. With <a/> in front, this
    // shows that a lookup by name passes over other top-level elements.
    if (c.rootName != nullptr)
    {
        EXPECT_EQ(doc.FirstNode(c.rootName).GetAttribute("id"), "x") << c.what;
    }
    else
    {
        // Covers refused texts as well as accepted ones without an element: in both cases the
        // lookup gives a null handle.
        EXPECT_TRUE(doc.FirstNode("wdguiEvent").IsNull()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Reading, testing::ValuesIn(kParseCases));

TEST(XmlDocParse, KeepsTheDeclarationAsANodeThatNameLookupsPassOver)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><wdguiEvent id=\"x\"/>"));
    // FirstNode without a name returns whatever comes first, here the declaration. Code that wants
    // the root element has to ask for it by name.
    const XmlNode first = doc.FirstNode();
    // The declaration node has an empty name, which is why no lookup by element name can hit it,
    // although its version and encoding read like attributes.
    EXPECT_EQ(first.GetName(), "");
    EXPECT_EQ(first.GetAttribute("version"), "1.0");
    EXPECT_EQ(first.GetAttribute("encoding"), "UTF-8");
    EXPECT_EQ(doc.FirstNode("wdguiEvent").GetName(), "wdguiEvent");
}

TEST(XmlDocParse, AFailedParseEmptiesADocumentThatHeldATree)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<wdguiEvent id=\"x\"/>"));
    ASSERT_FALSE(doc.FirstNode("wdguiEvent").IsNull());
    // The element itself is well formed and the fault is the stray x after it. Nothing of the new
    // text or of the old tree may remain.
    EXPECT_FALSE(doc.Parse("<wdguiEvent id=\"x\"/>x"));
    EXPECT_TRUE(doc.FirstNode().IsNull());
    EXPECT_EQ(doc.ToString(), "");

    // A built tree goes the same way.
    XmlDoc built;
    built.CreateRoot("a").SetAttribute("b", "c");
    EXPECT_FALSE(built.Parse("<a"));
    EXPECT_TRUE(built.FirstNode().IsNull());
}

TEST(XmlDocParse, ANullTextLeavesTheDocumentAsItWas)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<a b=\"c\"/>"));
    // A null pointer is refused before anything is touched, unlike a text that fails to parse,
    // which empties the document.
    EXPECT_FALSE(doc.Parse(nullptr));
    EXPECT_EQ(doc.FirstNode("a").GetAttribute("b"), "c");
}

TEST(XmlDocParse, WorksOnItsOwnCopyOfTheText)
{
    std::string text = "<a b=\"&amp;\"/>";
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse(text.c_str()));
    // Assigning the same length overwrites the characters where they are, so a document that still
    // pointed into the caller's text would now read z.
    text.assign(text.size(), 'z');
    EXPECT_EQ(doc.FirstNode("a").GetAttribute("b"), "&");
}

TEST(XmlDocParse, ComparesNamesByteForByte)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<wdguievent id=\"x\"/>"));
    EXPECT_TRUE(doc.FirstNode("wdguiEvent").IsNull());
    EXPECT_FALSE(doc.FirstNode("wdguievent").IsNull());
    EXPECT_TRUE(doc.FirstNode("wdguievent").FirstChild().IsNull());
    // Attribute names are case-sensitive as well: the element has id, so ID counts as missing and
    // reads as empty.
    EXPECT_EQ(doc.FirstNode("wdguievent").GetAttribute("ID"), "");
}

// Entity and numeric character references in values, written out as UTF-8.
struct ReferenceCase
{
    const char* written;
    const char* read;
};

// &#233; is E9, which UTF-8 splits into C3 A9; 20AC takes three bytes and 1F600 four. The last row
// shows that the decoding runs once: &amp; becomes & and the lt; after it is left alone.
const ReferenceCase kReferenceCases[] = {
    {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
    {"&#65;&#x42;&#x63;", "ABc"},
    {"caf&#233;", "caf\xC3\xA9"},
    {"&#x20AC;", "\xE2\x82\xAC"},
    {"&#x1F600;", "\xF0\x9F\x98\x80"},
    {"a&amp;lt;b", "a&lt;b"},
};

class References : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(References, AreTranslatedInAttributeValues)
{
    const std::string text = std::string("<e v=\"") + GetParam().written + "\"/>";
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse(text.c_str()));
    EXPECT_EQ(doc.FirstNode("e").GetAttribute("v"), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Values, References, testing::ValuesIn(kReferenceCases));

TEST(XmlDocParse, TranslatesReferencesInCharacterDataButNotInNames)
{
    XmlDoc doc;
    // &#65; is the letter A and needs no escape on output, whereas the decoded < has to be escaped
    // again.
    ASSERT_TRUE(doc.Parse("<e>&lt;&#65;</e>"));
    EXPECT_EQ(doc.ToString(), "<e>&lt;A</e>\n");
}

// Nesting: the reader is recursive, so depth from outside is bounded.
std::string Nested(int depth, const std::string& open, const std::string& close)
{
    // Depth 2 with <a> and </a> gives <a><a></a></a>. An empty close leaves the elements open,
    // which the tests below use for unclosed nests.
    std::string text;
    for (int i = 0; i < depth; ++i)
    {
        text += open;
    }
    for (int i = 0; i < depth; ++i)
    {
        text += close;
    }
    return text;
}

TEST(XmlDocNesting, AcceptsDocumentsUpToTheLimit)
{
    XmlDoc doc;
    // The limit is inclusive: MaxDepth nested elements are read, and one more is refused and
    // leaves the document empty.
    EXPECT_TRUE(doc.Parse(Nested(XmlDoc::MaxDepth, "<row>", "</row>").c_str()));
    EXPECT_FALSE(doc.FirstNode("row").IsNull());
    EXPECT_FALSE(doc.Parse(Nested(XmlDoc::MaxDepth + 1, "<row>", "</row>").c_str()));
    EXPECT_TRUE(doc.FirstNode().IsNull());
}

TEST(XmlDocNesting, RefusesAHugeDepthWithoutExhaustingTheStack)
{
    // Deep enough that a reader which recursed once per level would risk running out of stack, so
    // the refusal has to come before the recursion gets that far.
    const int huge = 200000;
    const std::string texts[] = {
        Nested(huge, "<a>", "</a>"),
        Nested(huge, "<a x='1'>", ""), // unclosed, as a fuzzer sends it
        Nested(huge, "<a><!-- -->", "</a>"),
        // A quote inside an element name or an attribute name opens no value: a reader that
        // took it for one would skip the whole nest in between.
        "<a\">" + Nested(huge, "<b>", "") + "<c\"/>",
        "<a b\"c='d'>" + Nested(huge, "<b>", "") + "<c\"/>",
    };
    for (const std::string& text : texts)
    {
        XmlDoc doc;
        // Only the start of the text goes into the failure message, since these texts are hundreds
        // of thousands of characters long.
        EXPECT_FALSE(doc.Parse(text.c_str())) << text.substr(0, 20);
        EXPECT_TRUE(doc.FirstNode().IsNull());
    }
}

TEST(XmlDocNesting, DoesNotCountWhatIsNoElement)
{
    std::string inert;
    // Twice the limit in number, but closed one after the other, so the depth never exceeds two. A
    // count of opening tags alone would refuse it.
    for (int i = 0; i < 2 * XmlDoc::MaxDepth; ++i)
    {
        inert += "<x/>";
    }
    // Each < here stands inside a quoted value, where it opens no element.
    const std::string many(3 * XmlDoc::MaxDepth, '<');
    // The opening tags in the comment, CDATA and processing instruction rows are never closed. The
    // texts are accepted because the depth check treats such sections as plain characters.
    const std::string texts[] = {
        "<root>" + inert + "</root>", // siblings
        "<root v='" + many + "'/>",   // markup in a value
        "<root><!--" + Nested(3 * XmlDoc::MaxDepth, "<a>", "") + "--></root>",
        "<root><![CDATA[" + Nested(3 * XmlDoc::MaxDepth, "<a>", "") + "]]></root>",
        "<?pi " + Nested(3 * XmlDoc::MaxDepth, "<a>", "") + "?><root/>",
    };
    for (const std::string& text : texts)
    {
        XmlDoc doc;
        EXPECT_TRUE(doc.Parse(text.c_str())) << text.substr(0, 40);
        EXPECT_FALSE(doc.FirstNode("root").IsNull());
    }
}

// Handles.
TEST(XmlNodeAttributes, SetTwiceKeepsOnePlaceAndTheLastValue)
{
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e");
    // Setting a again changes the value where the attribute already stands, so it is still written
    // before b.
    e.SetAttribute("a", "1").SetAttribute("b", "2").SetAttribute("a", "3");
    EXPECT_EQ(doc.ToString(), "<e a=\"3\" b=\"2\"/>\n");

    // A null value, a null name and an empty name are ignored. The call still returns the node, so
    // the rest of the chain goes on.
    e.SetAttribute("a", nullptr).SetAttribute(nullptr, "x").SetAttribute("", "x");
    EXPECT_EQ(doc.ToString(), "<e a=\"3\" b=\"2\"/>\n");
}

TEST(XmlNodeAttributes, CopiesTheStringsItIsGiven)
{
    XmlDoc doc;
    std::string name = "name";
    std::string value = "value";
    doc.CreateRoot("e").SetAttribute(name.c_str(), value.c_str());
    // Both strings are overwritten after the call, so a tree that kept the caller's pointers would
    // no longer print name and value.
    name = "XXXX";
    value = "YYYYY";
    EXPECT_EQ(doc.ToString(), "<e name=\"value\"/>\n");
}

TEST(XmlNodeAttributes, TellsAMissingAttributeFromAnEmptyOne)
{
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e").SetAttribute("empty", "");
    // The copying and the viewing form alike.
    for (const bool view : {false, true})
    {
        // Brings both getters to one form, so the same six checks run on the copying and on the
        // viewing one.
        const auto get = [&](const char* name, bool& found) {
            return view ? std::string(e.GetAttributeView(name, found))
                        : e.GetAttribute(name, found);
        };
        // Starts as true so that the first check proves the flag is cleared and not merely left
        // alone.
        bool found = true;
        EXPECT_EQ(get("missing", found), "");
        EXPECT_FALSE(found);
        EXPECT_EQ(get("empty", found), "");
        EXPECT_TRUE(found);
        // A null name counts as missing. The flag was true from the lookup before, so here too it
        // must be actively cleared.
        EXPECT_EQ(get(nullptr, found), "");
        EXPECT_FALSE(found);
    }
}

TEST(XmlNodeAttributes, ViewsReadTheValueWhereItLies)
{
    XmlDoc doc;
    // A reference to NUL puts one inside the value: the view keeps the whole value.
    ASSERT_TRUE(doc.Parse("<e a=\"x&#0;y\" id=\"one\"/>"));
    const XmlNode e = doc.FirstNode("e");
    bool found = false;
    // The length is given explicitly, because a string_view made from the literal alone would end
    // at the NUL and compare just the x.
    EXPECT_EQ(e.GetAttributeView("a", found), std::string_view("x\0y", 3));
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(e.GetAttributeView("a")), e.GetAttribute("a"));
    EXPECT_EQ(XmlNode().GetAttributeView("id"), "");
    e.SetAttribute("id", "two");
    // The view is fetched again after the change; the test makes no claim about a view taken
    // before it.
    EXPECT_EQ(e.GetAttributeView("id"), "two");
}

TEST(XmlNodeAttributes, RemovesTheFirstOfAName)
{
    XmlDoc doc;
    // The reader keeps both attributes named a, and lookups return the first of them.
    ASSERT_TRUE(doc.Parse("<e a=\"1\" b=\"2\" a=\"3\"/>"));
    const XmlNode e = doc.FirstNode("e");
    EXPECT_TRUE(e.RemoveAttribute("a"));
    // With the first one gone, the second a becomes visible, so a single removal does not
    // guarantee that the name is absent afterwards.
    EXPECT_EQ(e.GetAttribute("a"), "3");
    // False tells the caller that nothing was removed; a null name is treated in the same way.
    EXPECT_FALSE(e.RemoveAttribute("c"));
    EXPECT_FALSE(e.RemoveAttribute(nullptr));
    EXPECT_EQ(doc.ToString(), "<e b=\"2\" a=\"3\"/>\n");
}

TEST(XmlNodeTree, WalksChildElementsInDocumentOrder)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<r><?xml version='1.0'?><a n='1'/><!-- c --><b n='2'/><a n='3'/></r>"));
    const XmlNode r = doc.FirstNode("r");
    std::string seen;
    // The usual way to walk children: the loop ends at the null handle that NextSibling returns
    // after the last one. The nested declaration is passed over and the comment does not show up,
    // so three elements are seen.
    for (XmlNode child = r.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        seen += child.GetName() + child.GetAttribute("n") + " ";
    }
    EXPECT_EQ(seen, "a1 b2 a3 ");
    EXPECT_EQ(r.FirstChild("b").GetAttribute("n"), "2");
    // Child lookups compare names by case, like lookups on the document.
    EXPECT_TRUE(r.FirstChild("B").IsNull());
}

TEST(XmlNodeTree, AppendsChildrenLast)
{
    XmlDoc doc;
    const XmlNode layout = doc.CreateRoot("layout");
    // AppendChild returns the new child and not the parent, so label ends up inside row, and SetId
    // sets the id attribute of the label.
    layout.AppendChild("row").AppendChild("label").SetId("l1");
    layout.AppendChild("row");
    EXPECT_TRUE(layout.AppendChild(nullptr).IsNull());
    EXPECT_EQ(doc.ToString(), "<layout>\n\t<row>\n\t\t<label id=\"l1\"/>\n\t</row>\n\t<row/>\n"
                              "</layout>\n");
}

// A null handle can be used like any other: getters give empty results, and calls that return a
// node give null again. Chains such as a lookup followed by SetAttribute therefore need no test in
// between.
TEST(XmlNodeNull, EveryOperationIsHarmless)
{
    const XmlNode null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.GetName(), "");
    EXPECT_EQ(null.GetAttribute("a"), "");
    EXPECT_TRUE(null.SetAttribute("a", "b").IsNull());
    EXPECT_FALSE(null.RemoveAttribute("a"));
    EXPECT_TRUE(null.FirstChild().IsNull());
    EXPECT_TRUE(null.NextSibling().IsNull());
    EXPECT_TRUE(null.AppendChild("a").IsNull());
    EXPECT_TRUE(null.SetId("x").IsNull());
    EXPECT_EQ(null.GetHandler(ControlEvent::OnPress), "");

    XmlDoc doc;
    // An empty document is one source of such null handles, with or without a name in the lookup.
    EXPECT_TRUE(doc.FirstNode().IsNull());
    EXPECT_TRUE(doc.FirstNode("a").IsNull());
}
} // namespace

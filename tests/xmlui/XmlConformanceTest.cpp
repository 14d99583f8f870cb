// Notices read by a reader that follows the XML standard to the letter: such a reader
// normalises attribute values (every literal line feed, carriage return and tab becomes a
// space), so multi-line texts in attributes (banners, certificate error lists) must reach it
// as character references. pugixml's default flags do this normalisation.
#include "xmlui/XmlDoc.h"
#include "xmlui/XmlUINotice.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace
{
const char* const kValues[] = {
    "one line",    "line 1\nline 2\nline 3",     "CRLF\r\nline",
    "a\ttab",      "\n leading and trailing \n", "mixed \"quotes\" and\nbreaks",
    "it's\r\n<&>",
};

TEST(StandardReader, ReadsAttributeValuesWithTheirLineBreaksAndTabs)
{
    for (const char* value : kValues)
    {
        XmlUINotice notice(NoticeType::Popup);
        notice.CreateElement("text").SetAttribute("value", value);
        const std::string text = notice.ToString();

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << text;
        const pugi::xml_node element = doc.child("wdguiNotice").child("popup").child("text");
        EXPECT_EQ(std::string(element.attribute("value").value()), value) << text;
    }
}

TEST(StandardReader, ReadsElementTextAsItWasWritten)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<e>first\nsecond\tthird</e>"));
    pugi::xml_document reader;
    ASSERT_TRUE(reader.load_string(doc.ToString().c_str()));
    EXPECT_EQ(std::string(reader.child("e").text().get()), "first\nsecond\tthird");
}
} // namespace

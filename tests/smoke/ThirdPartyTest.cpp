// Proves that the header-only libraries from the distribution are reachable and usable
// from every target, including the MinGW build, through thirdparty_headers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <nlohmann/json.hpp>
#include <rapidxml/rapidxml.hpp>

// RapidXml writes into the text it parses and its nodes point into that text, so the input must be
// writable and must outlive the document.
TEST(ThirdParty, RapidXmlParsesInPlace)
{
    std::string text = "<notice kind='state'><text>Connected</text></notice>";
    std::vector<char> buffer(text.begin(), text.end());
    // parse takes no length and stops at the first null character; a vector copied from a string's
    // range has none.
    buffer.push_back('\0');
    rapidxml::xml_document<> document;
    document.parse<0>(buffer.data());
    // first_node returns null when nothing matches, so each pointer is asserted before the next
    // line follows it.
    const rapidxml::xml_node<>* root = document.first_node("notice");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->first_attribute("kind"), nullptr);
    EXPECT_STREQ(root->first_attribute("kind")->value(), "state");
    ASSERT_NE(root->first_node("text"), nullptr);
    EXPECT_STREQ(root->first_node("text")->value(), "Connected");
}

TEST(ThirdParty, PropertyTreeReadsXml)
{
    std::istringstream input("<prefs><timeout>30</timeout></prefs>");
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(input, tree);
    EXPECT_EQ(tree.get<int>("prefs.timeout"), 30);
}

TEST(ThirdParty, JsonRoundTrips)
{
    const auto value = nlohmann::json::parse(R"({"hosts":["a","b"],"port":443})");
    EXPECT_EQ(value.at("hosts").size(), 2u);
    EXPECT_EQ(value.at("port").get<int>(), 443);
    // Comparing parsed values instead of text keeps key order and spacing out of the check.
    EXPECT_EQ(nlohmann::json::parse(value.dump()), value);
}

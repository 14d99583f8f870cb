// The typed setters of the node handle (wide texts, booleans, translated texts) and the
// cache of display texts behind the translated ones.
#include "xmlui/DisplayTextCache.h"
#include "xmlui/XmlDoc.h"

#include "platform/runtime/UITranslator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A wide text and the value it must give; null: the text does not convert and the
// attribute keeps what it held ("old").
struct WideCase
{
    const char* what;
    std::wstring text;
    const char* value;
};

// Appends one unit at a time, so a 0 in the list becomes part of the string instead of ending it,
// as it would in a literal passed by pointer.
std::wstring Units(std::initializer_list<unsigned> units)
{
    std::wstring text;
    for (const unsigned unit : units)
    {
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

// Code points above 0xFFFF need one unit where wchar_t is wide and a surrogate pair where it has
// 16 bits, so the failing inputs differ per branch. The expected value "a\xC3\xA9" "b" is split in
// two literals because a hexadecimal escape takes every hex digit that follows, and would swallow
// the b.
const WideCase kWideCases[] = {
    {"7-bit", L"Connect", "Connect"},
    {"empty", L"", ""},
    {"two-byte and three-byte forms", Units({0xE9, 0x20AC}), "\xC3\xA9\xE2\x82\xAC"},
    {"7-bit before and after others", Units({'a', 0xE9, 'b'}),
     "a\xC3\xA9"
     "b"},
    {"a NUL ends the value", Units({'a', 'b', 0, 'c'}), "ab"},
    {"a NUL among others ends it too", Units({0xE9, 0, 0xE9}), "\xC3\xA9"},
#if WCHAR_MAX > 0xFFFF
    {"outside the basic plane", Units({0x1F600}), "\xF0\x9F\x98\x80"},
    {"a surrogate code point", Units({'a', 0xD800}), nullptr},
    {"beyond Unicode", Units({0x110000}), nullptr},
#else
    {"outside the basic plane", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
    {"a lone high surrogate", Units({'a', 0xD800}), nullptr},
    {"a lone low surrogate", Units({0xDC00, 'a'}), nullptr},
#endif
};

class WideSetter : public testing::TestWithParam<WideCase>
{
};

// Sets the same text on "a", which already holds "old", and on "c", which does not exist. A text
// that fails to convert must therefore leave "old" in the one and must not create the other.
TEST_P(WideSetter, ConvertsIntoTheDocumentOrLeavesTheValue)
{
    const WideCase& c = GetParam();
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e").SetAttribute("a", "old").SetAttribute("b", "2");
    e.SetAttribute("a", c.text);
    e.SetAttribute("c", c.text);
    // Tells an absent attribute from an empty one: the "empty" case and a failed conversion both
    // read as "" for "c", but just the former is found.
    bool found = false;
    EXPECT_EQ(e.GetAttribute("a"), c.value != nullptr ? c.value : "old") << c.what;
    EXPECT_EQ(e.GetAttribute("c", found), c.value != nullptr ? c.value : "") << c.what;
    EXPECT_EQ(found, c.value != nullptr) << c.what;
    // The replaced value keeps its place.
    EXPECT_EQ(doc.ToString().rfind("<e a=", 0), 0u) << c.what;
}

// A display text made by a maker is set as the same wide text set directly would be.
const WideCase* g_madeCase = nullptr;
// The address serves as the cache key, not the value, so each maker needs an object of its own.
const char kCaseKey = 0;

TEST_P(WideSetter, GivesTheSameValueThroughTheDisplayTextCache)
{
    // Every case uses the same key, so without this the text made for the previous case would be
    // served again.
    DisplayTextCache::Drop();
    // Must be set before SetTranslated, because the maker captures nothing and reads the case
    // through this pointer.
    g_madeCase = &GetParam();
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e").SetAttribute("a", "old");
    e.SetTranslated("a", &kCaseKey, [](const void*) { return g_madeCase->text; });
    EXPECT_EQ(e.GetAttribute("a"), GetParam().value != nullptr ? GetParam().value : "old")
        << GetParam().what;
    DisplayTextCache::Drop();
}

INSTANTIATE_TEST_SUITE_P(Texts, WideSetter, testing::ValuesIn(kWideCases));

// The view covers 4 characters of "view text", so "view" is written. The null wide pointer adds no
// attribute and still lets the chain continue.
TEST(TypedSetters, TakeEveryFormOfAWideText)
{
    XmlDoc doc;
    const std::wstring owned = L"owned";
    const wchar_t* const none = nullptr;
    doc.CreateRoot("e")
        .SetAttribute("view", std::wstring_view(L"view text", 4))
        .SetAttribute("string", owned)
        .SetAttribute("literal", L"literal")
        .SetAttribute("none", none);
    EXPECT_EQ(doc.ToString(), "<e view=\"view\" string=\"owned\" literal=\"literal\"/>\n");
}

// The second "yes" replaces the first value in place, so the attribute prints as "false" and still
// stands before "no".
TEST(TypedSetters, WriteBooleansAsTheProtocolReadsThem)
{
    XmlDoc doc;
    const int* pointer = nullptr;
    doc.CreateRoot("e")
        .SetAttribute("yes", true)
        .SetAttribute("no", false)
        .SetAttribute("yes", false)
        // A pointer is no boolean: a char pointer is text, any other does not compile.
        .SetAttribute("text", "true")
        .SetAttribute("flag", pointer == nullptr);
    EXPECT_EQ(doc.ToString(), "<e yes=\"false\" no=\"false\" text=\"true\" flag=\"true\"/>\n");
}

// A setter on a null handle returns a null handle. On a real element a null or empty name, or a
// null translation key, is skipped and the chain goes on, which leaves a bare element.
TEST(TypedSetters, DoNothingOnANullHandleOrName)
{
    const XmlNode null;
    EXPECT_TRUE(null.SetAttribute("a", L"x").IsNull());
    EXPECT_TRUE(null.SetAttribute("a", true).IsNull());
    EXPECT_TRUE(null.SetTranslated("a", UITranslator::OK).IsNull());

    XmlDoc doc;
    doc.CreateRoot("e")
        .SetAttribute(nullptr, L"x")
        .SetAttribute("", true)
        .SetTranslated(nullptr, UITranslator::OK)
        .SetTranslated("k", nullptr);
    EXPECT_EQ(doc.ToString(), "<e/>\n");
}

// Setting "label" again with another key replaces its text but not its position, so it still
// prints before "tooltip".
TEST(TypedSetters, SetTheTranslatorsTextOfAKey)
{
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e");
    e.SetTranslated("label", UITranslator::ConnectAnyway)
        .SetTranslated("tooltip", UITranslator::OK);
    e.SetTranslated("label", UITranslator::Cancel);
    EXPECT_EQ(e.GetAttribute("label"), "Cancel");
    EXPECT_EQ(e.GetAttribute("tooltip"), "OK");
    EXPECT_EQ(doc.ToString(), "<e label=\"Cancel\" tooltip=\"OK\"/>\n");
}

// A made text counts how often it is made.
int g_made = 0;
std::wstring g_madeText = L"made";

// Ignores the key, so g_made counts calls across all keys. The counter is a plain int, which suits
// the tests on a single thread; the threaded test has its own maker.
std::wstring MakeCounted(const void*)
{
    ++g_made;
    return g_madeText;
}

const char kCountedKey = 0;

TEST(DisplayTexts, AreMadeOnceUntilDropped)
{
    // The cache outlives a test, so a text left under this key by an earlier one has to go before
    // calls are counted.
    DisplayTextCache::Drop();
    g_made = 0;
    g_madeText = L"first";
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e");
    e.SetTranslated("a", &kCountedKey, MakeCounted);
    // Changing the source text shows where a value comes from: "b" still reads "first" with one
    // call counted, so it was served from the cache.
    g_madeText = L"second";
    e.SetTranslated("b", &kCountedKey, MakeCounted);
    EXPECT_EQ(g_made, 1);
    EXPECT_EQ(e.GetAttribute("b"), "first");

    // As after a change of language: the next use makes the text again.
    DisplayTextCache::Drop();
    e.SetTranslated("c", &kCountedKey, MakeCounted);
    EXPECT_EQ(g_made, 2);
    EXPECT_EQ(e.GetAttribute("c"), "second");
}

const char kBrokenKey = 0;

TEST(DisplayTexts, AMadeTextThatDoesNotConvertLeavesTheAttributeUnset)
{
    DisplayTextCache::Drop();
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e").SetAttribute("a", "old");
    // A lone 0xD800 is a surrogate without its partner, which converts in neither width of
    // wchar_t.
    const auto broken = [](const void*) { return std::wstring(1, static_cast<wchar_t>(0xD800)); };
    e.SetTranslated("a", &kBrokenKey, broken).SetTranslated("b", &kBrokenKey, broken);
    EXPECT_EQ(doc.ToString(), "<e a=\"old\"/>\n");
}

TEST(DisplayTexts, KeepServingKeysOnceTheTableIsFull)
{
    DisplayTextCache::Drop();
    // More keys than the table holds: the later ones are made on every use, with the same
    // result.
    static const char keys[600] = {};
    g_made = 0;
    g_madeText = L"many";
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e");
    // Iterates by reference because the element's address is the key; a copy would give the
    // address of the loop variable instead.
    for (const char& key : keys)
    {
        e.SetTranslated("a", &key, MakeCounted);
    }
    const int firstRound = g_made;
    for (const char& key : keys)
    {
        e.SetTranslated("a", &key, MakeCounted);
    }
    // Nothing is cached after the drop, so the first round makes 600 texts. The second must make
    // more than 0 and fewer than 600: some keys are served from the table and the others are made
    // again, without the test fixing the table's size.
    EXPECT_EQ(firstRound, 600);
    EXPECT_GT(g_made - firstRound, 0);
    EXPECT_LT(g_made - firstRound, 600);
    EXPECT_EQ(e.GetAttribute("a"), "many");
    DisplayTextCache::Drop();
}

TEST(DisplayTexts, AMakerThatThrowsLeavesTheTableUsable)
{
    DisplayTextCache::Drop();
    static const char throwingKey = 0;
    XmlDoc doc;
    const XmlNode e = doc.CreateRoot("e");
    // The return type is spelled out because a body that just throws would be deduced as void.
    const auto throwing = [](const void*) -> std::wstring { throw std::runtime_error("made"); };
    EXPECT_THROW(e.SetTranslated("a", &throwingKey, throwing), std::runtime_error);
    // The lock was given back: the next text is found and made.
    g_madeText = L"after";
    e.SetTranslated("b", &kCountedKey, MakeCounted);
    EXPECT_EQ(e.GetAttribute("b"), "after");
    DisplayTextCache::Drop();
}

// Keys whose texts tell which key they are, so that a text served for the wrong key shows.
const char kSharedKeys[24] = {};

// The distance from the start of the array is the key's index: &kSharedKeys[5] gives "text 5".
std::wstring MakeShared(const void* key)
{
    const auto index = static_cast<const char*>(key) - kSharedKeys;
    return L"text " + std::to_wstring(index);
}

// Four readers make 200 rounds over 24 keys, 19200 lookups in total, while another thread keeps
// emptying the cache. Each round has its own document, so the threads share just the cache and the
// counter.
TEST(DisplayTexts, ServeEveryThreadTheTextOfItsKeyWhileOthersDrop)
{
    DisplayTextCache::Drop();
    std::atomic<bool> stop{false};
    std::thread dropper(
        [&stop]
        {
            while (!stop.load())
            {
                DisplayTextCache::Drop();
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
    {
        readers.emplace_back(
            [&wrong]
            {
                for (int round = 0; round < 200; ++round)
                {
                    XmlDoc doc;
                    const XmlNode e = doc.CreateRoot("e");
                    for (std::size_t i = 0; i < std::size(kSharedKeys); ++i)
                    {
                        e.SetTranslated("a", &kSharedKeys[i], MakeShared);
                        // Adds 1 for a mismatch and 0 otherwise; the comparison binds tighter than
                        // the conditional.
                        wrong += e.GetAttribute("a") == "text " + std::to_string(i) ? 0 : 1;
                    }
                }
            });
    }
    for (std::thread& reader : readers)
    {
        reader.join();
    }
    // Set after the readers are joined, so that drops go on for as long as they run. Without it
    // the dropper would loop forever and its join would not return.
    stop = true;
    dropper.join();
    EXPECT_EQ(wrong.load(), 0);
    DisplayTextCache::Drop();
}
} // namespace

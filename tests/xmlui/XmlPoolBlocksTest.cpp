// The pool blocks kept between documents: a large document that follows another of the same
// size takes no memory from the heap, what is kept is bounded by what was used, and Release
// hands it back.
#include "xmlui/XmlPoolBlocks.h"
#include "xmlui/XmlDoc.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A document of many pool blocks, as a statistics report of some thousands of routes.
void BuildLargeDocument(XmlDoc& doc)
{
    const XmlNode root = doc.CreateRoot("list");
    for (int i = 0; i < 4000; ++i)
    {
        root.AppendChild("row").SetAttribute("label", "192.168.100.200/255.255.255.0 (nas.local)");
    }
}

TEST(XmlPoolBlocks, ALargeDocumentAfterAnotherTakesNothingFromTheHeap)
{
    XmlPoolBlocks::Release();
    EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), 0u);
    {
        XmlDoc first;
        BuildLargeDocument(first);
    }
    const std::size_t kept = XmlPoolBlocks::KeptBlocks();
    EXPECT_GT(kept, 4u);

    const std::size_t before = xmlui_test::AllocationCount();
    {
        XmlDoc second;
        BuildLargeDocument(second);
        EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), 0u) << "every kept block is in use again";
    }
    if (xmlui_test::AllocationCountAvailable())
    {
        EXPECT_EQ(xmlui_test::AllocationCount(), before);
    }
    // No more is kept than the largest document used at once.
    EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), kept);

    // Two at once keep twice as many; Release gives everything back.
    {
        XmlDoc a;
        XmlDoc b;
        BuildLargeDocument(a);
        BuildLargeDocument(b);
    }
    EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), 2 * kept);
    XmlPoolBlocks::Release();
    EXPECT_EQ(XmlPoolBlocks::KeptBlocks(), 0u);
}

TEST(XmlPoolBlocks, AStringLargerThanABlockGoesStraightBackToTheHeap)
{
    XmlPoolBlocks::Release();
    {
        XmlDoc doc;
        const std::string huge(200 * 1024, 'x');
        doc.CreateRoot("e").SetAttribute("a", huge.c_str());
        EXPECT_EQ(doc.FirstNode("e").GetAttribute("a").size(), huge.size());
    }
    // At most the block of standard size that the attribute itself took after the string.
    EXPECT_LE(XmlPoolBlocks::KeptBlocks(), 1u);
}
} // namespace

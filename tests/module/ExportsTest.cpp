// The library's exports, called directly (the module library is linked in): the interface
// catalogue and the create/dispose pairs with their name checks.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "tests/support/ModuleFixture.h"

#include <cstring>
#include <string>

namespace
{
class ExportsTest : public ModuleFixture
{
};

TEST_F(ExportsTest, CatalogueListsTheObjectInterfaceFirst)
{
    const InterfaceList list = GetAvailableInterfaces();
    ASSERT_EQ(list.count, 2u);
    ASSERT_NE(list.interfaces, nullptr);
    EXPECT_STREQ(list.interfaces[0].name, "com.tovrin.wendral.presentation");
    EXPECT_EQ(list.interfaces[0].version, 1u);
    EXPECT_STREQ(list.interfaces[1].name, "c_com.tovrin.wendral.presentation");
    EXPECT_EQ(list.interfaces[1].version, 1u);
    // The comparison is of addresses, not contents: a second call must hand out the very same
    // array.
    EXPECT_EQ(GetAvailableInterfaces().interfaces, list.interfaces) << "one catalogue";
}

TEST_F(ExportsTest, WrongNamesAreRefusedByBothCreateFunctions)
{
    // Five of the six names are refused by at least one function for a small difference: letter
    // case, a trailing blank, a missing last letter or the wrong prefix. Matching therefore has to
    // be exact over the whole name, and no row is accepted by both functions.
    struct
    {
        const char* name;
        bool forObjects; // accepted by CreatePlugin
        bool forTables;  // accepted by CreateCbasedPlugin
    } const cases[] = {
        {"com.tovrin.wendral.presentation", true, false},
        {"c_com.tovrin.wendral.presentation", false, true},
        {"COM.tovrin.wendral.presentation", false, false},
        {"com.tovrin.wendral.presentation ", false, false},
        {"c_com.tovrin.wendral.presentatio", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
    {
        Plugin* plugin = CreatePlugin(c.name);
        EXPECT_EQ(plugin != nullptr, c.forObjects) << c.name;
        // Five rows pass a null pointer here, because CreatePlugin accepts just the first name.
        // Disposal must report success for null as well, so no guard is needed.
        EXPECT_TRUE(DisposePlugin(plugin));
        PresentationPluginCTable* table = CreateCbasedPlugin(c.name);
        EXPECT_EQ(table != nullptr, c.forTables) << c.name;
        if (table)
        {
            EXPECT_TRUE(DisposeCbasedPlugin(table));
        }
        const std::string refused =
            std::string("Wrong create method for interface '") + c.name + "'";
        // Both functions log the same text, so the count adds up their refusals. The first row
        // gives 0 + 1 = 1, the upper-case row 1 + 1 = 2. Names differ from row to row, so earlier
        // rows do not add to the count.
        EXPECT_EQ(CountLog(refused), (c.forObjects ? 0 : 1) + (c.forTables ? 0 : 1)) << c.name;
    }
    for (const LogRecord& r : Logs())
        if (r.function == "CreatePlugin" || r.function == "CreateCbasedPlugin")
        {
            EXPECT_EQ(r.source, "vpn/Quorlin/QuorlinPluginExports");
        }
}

TEST_F(ExportsTest, NullNamesAreRefused)
{
    EXPECT_EQ(CreatePlugin(nullptr), nullptr);
    EXPECT_EQ(CreateCbasedPlugin(nullptr), nullptr);
    // One record from each create function; the text names no interface because there is none to
    // print.
    EXPECT_EQ(CountLog("NULL interface name"), 2);
    EXPECT_TRUE(DisposePlugin(nullptr));
}

TEST_F(ExportsTest, EveryCreateGivesAFreshModule)
{
    Plugin* first = CreatePlugin("com.tovrin.wendral.presentation");
    Plugin* second = CreatePlugin("com.tovrin.wendral.presentation");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The cast shows that the object behind the returned Plugin pointer is the module class
    // itself. The caller owns both objects and gives them back through DisposePlugin.
    EXPECT_NE(dynamic_cast<CVpnQuorlin*>(first), nullptr);
    EXPECT_TRUE(first->SupportsInterface("com.tovrin.wendral.presentation", 1));
    EXPECT_TRUE(DisposePlugin(first));
    EXPECT_TRUE(DisposePlugin(second));
    EXPECT_EQ(CountLog("Disposed C++ Plugin for interface 'com.tovrin.wendral.presentation'"), 2);
}

TEST_F(ExportsTest, PluginBaseCopiesNothingButItsTable)
{
    // A Plugin is its table pointer only.
    EXPECT_EQ(sizeof(Plugin), sizeof(void*));
}
} // namespace

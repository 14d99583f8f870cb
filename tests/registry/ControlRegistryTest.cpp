// The control registry: where a handler name is looked for, and what closing a popup forgets.
#include "vpn/Quorlin/ControlRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{
// One Add call of a row. The calls are replayed in the order listed, so a later entry with the
// same name and parent overwrites an earlier one; a null parent registers the name at top level.
struct Registration
{
    const char* name;
    ControlKind kind;
    const char* parent;
};

// A whole scenario in one row: register, close a popup, then look up one name and compare the
// kind. UnknownControl is the expected answer wherever nothing should be found.
struct LookupCase
{
    // Printed when the row fails, since the generated test names carry only an index.
    const char* what;
    std::vector<Registration> registrations;
    const char* removedParent; // RemoveParent before the lookup, when not null
    const char* lookedUp;
    ControlKind expected;
};

// The rows fix the search order: top level first, then the popups by ascending id, whatever the
// order of registration. For example, "n" sits under cert_warning_popup, banner_popup and
// credential_dialog; banner_popup sorts first, so BannerDecline is found although it was added
// second. Byte-wise order puts "B" (0x42) ahead of "b" (0x62). A null parent and an empty one
// differ: null means top level, "" is a popup with an empty id.
const LookupCase kLookupCases[] = {
    {"top level",
     {{"simple_action_btn_OnPress", ControlKind::ActionPress, nullptr}},
     nullptr,
     "simple_action_btn_OnPress",
     ControlKind::ActionPress},
    {"under a popup",
     {{"banner_accept_OnPress", ControlKind::BannerAccept, "banner_popup"}},
     nullptr,
     "banner_accept_OnPress",
     ControlKind::BannerAccept},
    {"nothing registered", {}, nullptr, "x", ControlKind::UnknownControl},
    {"null name",
     {{"x", ControlKind::StatsReset, nullptr}},
     nullptr,
     nullptr,
     ControlKind::UnknownControl},
    {"names are case-sensitive",
     {{"x_OnPress", ControlKind::StatsReset, nullptr}},
     nullptr,
     "X_OnPress",
     ControlKind::UnknownControl},
    {"top level wins over a popup",
     {{"n", ControlKind::PromptCancel, "credential_dialog"},
      {"n", ControlKind::ExitConfirm, nullptr}},
     nullptr,
     "n",
     ControlKind::ExitConfirm},
    {"the popup whose id sorts first wins",
     {{"n", ControlKind::CertWarningCancel, "cert_warning_popup"},
      {"n", ControlKind::BannerDecline, "banner_popup"},
      {"n", ControlKind::PromptCancel, "credential_dialog"}},
     nullptr,
     "n",
     ControlKind::BannerDecline},
    {"ids sort byte-wise",
     {{"n", ControlKind::ReminderOk, "b"}, {"n", ControlKind::ReminderClose, "B"}},
     nullptr,
     "n",
     ControlKind::ReminderClose},
    {"registering again replaces the kind",
     {{"n", ControlKind::PromptSubmit, "credential_dialog"},
      {"n", ControlKind::GroupSelect, "credential_dialog"}},
     nullptr,
     "n",
     ControlKind::GroupSelect},
    {"replacing at top level",
     {{"n", ControlKind::StatsReset, nullptr}, {"n", ControlKind::StatsExport, nullptr}},
     nullptr,
     "n",
     ControlKind::StatsExport},
    {"a closed popup's names are gone",
     {{"n", ControlKind::BannerAccept, "banner_popup"}},
     "banner_popup",
     "n",
     ControlKind::UnknownControl},
    {"closing one popup leaves another",
     {{"n", ControlKind::BannerAccept, "banner_popup"},
      {"n", ControlKind::PromptSubmit, "credential_dialog"}},
     "banner_popup",
     "n",
     ControlKind::PromptSubmit},
    {"closing never removes top-level names",
     {{"n", ControlKind::ExitConfirm, nullptr}, {"n", ControlKind::BannerAccept, "banner_popup"}},
     "banner_popup",
     "n",
     ControlKind::ExitConfirm},
    {"closing a popup with nothing registered changes nothing",
     {{"n", ControlKind::BannerAccept, "banner_popup"}},
     "other_popup",
     "n",
     ControlKind::BannerAccept},
    {"a null name registers nothing",
     {{nullptr, ControlKind::BannerAccept, nullptr}},
     nullptr,
     "",
     ControlKind::UnknownControl},
    {"an empty popup id is an id",
     {{"n", ControlKind::BrowserError, ""}},
     nullptr,
     "n",
     ControlKind::BrowserError},
};

class Lookups : public testing::TestWithParam<LookupCase>
{
};

// A fresh registry for each row keeps the registrations of one case out of the next.
TEST_P(Lookups, FindTheExpectedKind)
{
    const LookupCase& c = GetParam();
    ControlRegistry registry;
    for (const Registration& r : c.registrations)
    {
        registry.Add(r.name, r.kind, r.parent);
    }
    // Called for every row, also with null. A null parent removes nothing, so the rows without a
    // closed popup reach the lookup with all their registrations in place.
    registry.RemoveParent(c.removedParent);
    EXPECT_EQ(registry.Lookup(c.lookedUp), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lookups, testing::ValuesIn(kLookupCases));

// The registry must own its names and popup ids, because callers may pass strings that change or
// die right after Add.
TEST(ControlRegistry, TakesStringObjectsAndCopiesTheNames)
{
    ControlRegistry registry;
    std::string name = "stat_reset_btn_OnPress";
    registry.Add(name, ControlKind::StatsReset);
    std::string popupName = "export_stats_dialog_OnOK";
    std::string popup = "export_stats_dialog";
    registry.Add(popupName, ControlKind::ExportFileOk, popup.c_str());
    // Overwrites the characters at the same length. A registry that had kept pointers into these
    // strings would now see only x's, and the lookup and the removal below would miss.
    name.assign(name.size(), 'x');
    popup.assign(popup.size(), 'x');
    EXPECT_EQ(registry.Lookup("stat_reset_btn_OnPress"), ControlKind::StatsReset);
    registry.RemoveParent("export_stats_dialog");
    EXPECT_EQ(registry.Lookup("export_stats_dialog_OnOK"), ControlKind::UnknownControl);
}

// Names are compared by the length of the view and not up to a NUL. The 22 bytes are exactly
// "stat_reset_btn_OnPress", and the array goes on with "_and_more".
TEST(ControlRegistry, TakesANameAsAViewOfItsBytesAndRegistersItOnce)
{
    ControlRegistry registry;
    const char text[] = "stat_reset_btn_OnPress_and_more";
    const std::string_view name(text, 22);
    registry.Add(name, ControlKind::StatsReset);
    registry.Add(name, ControlKind::StatsExport);
    // The same name under a popup is an entry of its own; it neither replaces the top-level one
    // nor hides it.
    registry.Add(name, ControlKind::ExportFileOk, "export_stats_dialog");
    EXPECT_EQ(registry.Lookup("stat_reset_btn_OnPress"), ControlKind::StatsExport);
    // Here the whole array is the name, 31 characters up to its NUL, which was never registered.
    EXPECT_EQ(registry.Lookup(text), ControlKind::UnknownControl);
    registry.RemoveParent("export_stats_dialog");
    EXPECT_EQ(registry.Lookup("stat_reset_btn_OnPress"), ControlKind::StatsExport);
    // If the second Add had left the first entry behind as a duplicate, it could still surface at
    // one of these lookups.
    registry.Clear();
    EXPECT_EQ(registry.Lookup("stat_reset_btn_OnPress"), ControlKind::UnknownControl);
}

// A null parent must not be read as "every popup": the banner name survives it, and only Clear
// empties both levels.
TEST(ControlRegistry, ClearForgetsEverythingAndANullParentRemovesNothing)
{
    ControlRegistry registry;
    registry.Add("a", ControlKind::ActionPress);
    registry.Add("b", ControlKind::BannerAccept, "banner_popup");
    registry.RemoveParent(nullptr);
    EXPECT_EQ(registry.Lookup("b"), ControlKind::BannerAccept);
    registry.Clear();
    EXPECT_EQ(registry.Lookup("a"), ControlKind::UnknownControl);
    EXPECT_EQ(registry.Lookup("b"), ControlKind::UnknownControl);
}

// Spot checks on the numeric values. Adding, removing or moving an enumerator so that one of these
// five shifts fails here.
TEST(ControlRegistry, KindsHaveTheirFixedNumbers)
{
    EXPECT_EQ(static_cast<int>(ControlKind::ActionPress), 0);
    EXPECT_EQ(static_cast<int>(ControlKind::PreferenceChange), 13);
    EXPECT_EQ(static_cast<int>(ControlKind::CertWarningConnect), 18);
    EXPECT_EQ(static_cast<int>(ControlKind::EphemeralAlertClose), 22);
    EXPECT_EQ(static_cast<int>(ControlKind::UnknownControl), 23);
}
} // namespace

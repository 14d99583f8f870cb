// The preferences page: how the VPN client's preference set becomes rows of checkboxes and
// choices, when the page is greyed out, and how a change is saved and shown again.
#include "tests/support/ModuleFixture.h"
#include "tests/support/PromptBuilders.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
PreferenceDesc Checkbox(std::uint32_t id, const wchar_t* name, const wchar_t* value,
                        unsigned depth = 0, bool enabled = true)
{
    PreferenceDesc p = prompt_builders::Preference(id, name, std::wstring(name) + L" label",
                                                   PromptEntryType::Checkbox, value);
    p.enabled = enabled;
    p.depth = depth;
    return p;
}

PreferenceDesc Choice(std::uint32_t id, const wchar_t* name, const wchar_t* value,
                      std::vector<std::wstring> options, unsigned depth = 0)
{
    PreferenceDesc p =
        prompt_builders::Preference(id, name, std::wstring(name) + L" label",
                                    PromptEntryType::Choice, value, std::move(options));
    p.depth = depth;
    return p;
}

// The last notice that carries the preferences page.
std::optional<NoticeView> LastPage(const std::vector<NoticeView>& notices)
{
    // A later page overwrites an earlier one, so the result is what the host would show last. It
    // stays empty when no notice carries a page, and several tests rely on that to prove that none
    // was sent.
    std::optional<NoticeView> page;
    for (const NoticeView& n : notices)
        if (n.Text().find("<preferences") != std::string::npos)
            page = n;
    return page;
}

// Reads from the newest call back, so with several saves the latest one that holds the id wins.
// The fallback text cannot be mistaken for a real value such as "true" or "false".
std::string SavedValue(const std::vector<ApiCall>& calls, std::uint32_t id)
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == "savePreferences")
            for (const auto& v : it->values)
                if (v.first == id)
                    return v.second;
    return "<not saved>";
}

// Feeds the simulated client a preference set and reads the page back from the notices the module
// sends.
class PreferencesTest : public ModuleFixture
{
protected:
    // The set has to be in place before the start, because the first page is built from it. An
    // empty element stands for a null preference pointer, which differs from having no set at all.
    void StartWith(std::vector<std::optional<PreferenceDesc>> prefs)
    {
        Sim().SetPreferences(std::move(prefs));
        StartDisconnected();
    }
    // The page of the disconnected report that StartDisconnected consumed.
    NoticeView Page()
    {
        // Reports the disconnected state once more, which makes the module send the page again.
        Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
        Settle();
        auto page = LastPage(TakeNoticeViews());
        // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded
        // here and an empty view is returned, so the caller does not dereference a missing page.
        EXPECT_TRUE(page.has_value());
        return page ? *page : NoticeView("");
    }
};
} // namespace

TEST_F(PreferencesTest, YesNoPreferenceIsACheckboxThatSavesTheHostsAnswer)
{
    StartWith({Checkbox(7, L"AutoConnect", L"true")});
    const NoticeView page = Page();
    EXPECT_NE(page.Text().find("<checkbox id=\"AutoConnect\" label=\"AutoConnect label\" "
                               "checked=\"true\" disabled=\"false\" "
                               "OnPress=\"AutoConnect_OnPress\" OnPressID=\"AutoConnect\"/>"),
              std::string::npos)
        << page.Text();
    EXPECT_EQ(page.Attr("AutoConnect", "class"), "");

    // The event is named after the control plus "_OnPress", and the child element carries the
    // state the host now shows. That state is what gets saved: the preference was "true", the
    // child says "false", and "false" is stored.
    SendEvent("<wdguiEvent id=\"AutoConnect_OnPress\">"
              "<checkbox id=\"AutoConnect\" checked=\"false\"/></wdguiEvent>");
    const std::vector<ApiCall> calls = TakeCalls();
    EXPECT_EQ(SavedValue(calls, 7), "false");
    // The page is fetched again and shows the saved value.
    auto refreshed = LastPage(TakeNoticeViews());
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_EQ(refreshed->Attr("AutoConnect", "checked"), "false");
    // The refreshed notice also holds the connect controls, so the page comes as part of the whole
    // window.
    EXPECT_TRUE(refreshed->Has("simple_headend_combobox"));
}

// A preference list in page order and the states expected from it. Order matters, because a row's
// parent is found from the rows before it. Controls that are missing from the expected list are
// not checked.
struct DepthCase
{
    const char* name;
    std::vector<PreferenceDesc> prefs;
    std::vector<std::pair<const char*, const char*>> disabled; // control id → "disabled"
};

// A failing case is reported by its name.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreferenceDepthTest : public PreferencesTest, public ::testing::WithParamInterface<DepthCase>
{
};

// A row's parent is the nearest earlier row one level up, unless a shallower row in between has
// ended that branch. A row is disabled if it is disabled itself, if its parent is an unchecked
// box, or if its parent was disabled by this same rule.
TEST_P(PreferenceDepthTest, NestedPreferencesUnderAnUncheckedBoxAreDisabled)
{
    const DepthCase& c = GetParam();
    // StartWith takes optional elements so that it can also express null preferences. Here each
    // one is filled.
    StartWith(std::vector<std::optional<PreferenceDesc>>(c.prefs.begin(), c.prefs.end()));
    const NoticeView page = Page();
    for (const auto& [id, expected] : c.disabled)
        EXPECT_EQ(page.Attr(id, "disabled"), expected) << id;
}

// In "GrandchildOfAnUncheckedBox", A is unchecked and so disables B; B is checked, yet Mode at
// depth 2 is disabled too, because B's forced state is passed on. In
// "UncheckedBoxInsideACheckedOneDisablesOnlyItsOwnRows", C disables D at depth 2, but E is back at
// depth 1 under the checked A and stays enabled. In "DepthTwoIsNotForced", the row at depth 2 has
// no row at depth 1 above it, hence no parent.
INSTANTIATE_TEST_SUITE_P(
    DepthRule, PreferenceDepthTest,
    ::testing::Values(
        DepthCase{"TwoNestedThenTopLevel",
                  {Checkbox(1, L"Top", L"false"), Checkbox(2, L"NestedA", L"true", 1),
                   Checkbox(3, L"NestedB", L"true", 1), Checkbox(4, L"After", L"true", 0)},
                  {{"Top", "false"}, {"NestedA", "true"}, {"NestedB", "true"}, {"After", "false"}}},
        DepthCase{"TopLevelAfterKeepsItsOwnState",
                  {Checkbox(1, L"Top", L"false"), Checkbox(2, L"Nested", L"true", 1),
                   Checkbox(3, L"Off", L"true", 0, false)},
                  {{"Nested", "true"}, {"Off", "true"}}},
        DepthCase{"DepthTwoIsNotForced",
                  {Checkbox(1, L"Top", L"false"), Checkbox(2, L"Deep", L"true", 2)},
                  {{"Deep", "false"}}},
        DepthCase{"CheckedBoxForcesNothing",
                  {Checkbox(1, L"Top", L"true"), Checkbox(2, L"Nested", L"true", 1)},
                  {{"Nested", "false"}}},
        DepthCase{"ChoiceNestedUnderUncheckedBox",
                  {Checkbox(1, L"Top", L"false"), Choice(2, L"Mode", L"a", {L"a", L"b"}, 1)},
                  {{"Mode_lbl", "true"}, {"Mode", "true"}}},
        // An unchecked box disables its whole subtree; a deeper unchecked box inside it
        // does not end that.
        DepthCase{"DeeperUncheckedBoxDoesNotUndoAShallowerOne",
                  {Checkbox(1, L"A", L"false"), Checkbox(2, L"C", L"false", 1),
                   Checkbox(3, L"D", L"true", 2), Checkbox(4, L"E", L"true", 1),
                   Checkbox(5, L"F", L"true", 0)},
                  {{"C", "true"}, {"D", "true"}, {"E", "true"}, {"F", "false"}}},
        DepthCase{"GrandchildOfAnUncheckedBox",
                  {Checkbox(1, L"A", L"false"), Checkbox(2, L"B", L"true", 1),
                   Choice(3, L"Mode", L"a", {L"a"}, 2)},
                  {{"B", "true"}, {"Mode_lbl", "true"}, {"Mode", "true"}}},
        DepthCase{"UncheckedBoxInsideACheckedOneDisablesOnlyItsOwnRows",
                  {Checkbox(1, L"A", L"true"), Checkbox(2, L"C", L"false", 1),
                   Checkbox(3, L"D", L"true", 2), Checkbox(4, L"E", L"true", 1)},
                  {{"C", "false"}, {"D", "true"}, {"E", "false"}}},
        // A box that the API shows disabled but checked leaves its rows to their own state.
        DepthCase{"DisabledCheckedBoxForcesNothing",
                  {Checkbox(1, L"A", L"true", 0, false), Checkbox(2, L"B", L"true", 1)},
                  {{"A", "true"}, {"B", "false"}}},
        // A skipped level: the row has no parent; rows nested under it follow it.
        DepthCase{"RowsUnderARowWithoutParent",
                  {Checkbox(1, L"A", L"false"), Checkbox(2, L"D", L"false", 2),
                   Checkbox(3, L"G", L"true", 3)},
                  {{"D", "false"}, {"G", "true"}}},
        DepthCase{"ShallowerRowEndsTheEarlierBranch",
                  {Checkbox(1, L"A", L"false"), Checkbox(2, L"B", L"true", 1),
                   Checkbox(3, L"X", L"true", 0), Checkbox(4, L"D", L"true", 2)},
                  {{"B", "true"}, {"X", "false"}, {"D", "false"}}},
        // A hidden preference has no control, but the rows under it are still under its
        // parent.
        DepthCase{"HiddenRowPassesItsParentsAnswerOn",
                  {Checkbox(1, L"A", L"false"), Checkbox(2, L"ProxySettings", L"true", 1),
                   Checkbox(3, L"K", L"true", 2)},
                  {{"K", "true"}}}),
    [](const ::testing::TestParamInfo<DepthCase>& p) { return std::string(p.param.name); });

// The class depends on the depth alone: the two rows at depth 1 carry it and the two at depth 0 do
// not. For a choice it sits on the label.
TEST_F(PreferencesTest, OnlyNestedRowsCarryTheIndentClass)
{
    StartWith({Checkbox(1, L"Top", L"true"), Checkbox(2, L"Nested", L"true", 1),
               Choice(3, L"Mode", L"a", {L"a"}, 1), Choice(4, L"Flat", L"a", {L"a"}, 0)});
    const NoticeView page = Page();
    EXPECT_EQ(page.Attr("Top", "class"), "");
    EXPECT_EQ(page.Attr("Nested", "class"), "pref-indent");
    EXPECT_EQ(page.Attr("Mode_lbl", "class"), "pref-indent");
    EXPECT_FALSE(page.HasAttr("Mode", "class")); // the combobox itself never carries it
    // HasAttr is stricter than comparing with an empty text, which an absent attribute also
    // satisfies.
    EXPECT_FALSE(page.HasAttr("Flat_lbl", "class"));
}

// Option "b" appears twice and the value is "b", so both items are marked. The module does not
// stop at the first match.
TEST_F(PreferencesTest, ChoiceRowsSelectEveryOptionEqualToTheValue)
{
    StartWith(
        {Choice(1, L"Match", L"b", {L"a", L"b", L"b"}), Choice(2, L"NoMatch", L"B", {L"a", L"b"})});
    const NoticeView page = Page();
    EXPECT_NE(page.Text().find("<combobox id=\"Match\" editable=\"false\" disabled=\"false\" "
                               "OnSelect=\"Match_OnSelect\" OnSelectID=\"Match\">"),
              std::string::npos)
        << page.Text();
    // Walks the combobox's items in page order and collects the labels of the selected ones, so
    // duplicates stay visible in the result.
    auto selected = [&page](const char* id)
    {
        std::vector<std::string> labels;
        for (XmlNode item = page.Control(id).FirstChild("comboitem"); !item.IsNull();
             item = item.NextSibling())
            if (item.GetAttribute("selected") == "true")
                labels.push_back(item.GetAttribute("label"));
        return labels;
    };
    EXPECT_EQ(selected("Match"), (std::vector<std::string>{"b", "b"}));
    EXPECT_TRUE(selected("NoMatch").empty()); // "B" matches no option: the comparison is exact
    EXPECT_EQ(page.Attr("NoMatch_lbl", "value"), "NoMatch label");

    // A choice with nothing selected can still be changed: the value the host sends is saved as it
    // stands.
    SendEvent("<wdguiEvent id=\"NoMatch_OnSelect\"><combobox id=\"NoMatch\" value=\"a\"/>"
              "</wdguiEvent>");
    EXPECT_EQ(SavedValue(TakeCalls(), 2), "a");
}

TEST_F(PreferencesTest, HiddenNullAndUnsupportedPreferencesLeaveEmptyRowsOrNone)
{
    // Each of these preferences takes a different way out: a hidden name, a null pointer, a
    // missing prompt entry or an unsupported type. Only "Shown" gets a control, and its presence
    // proves that the skipped ones before it do not end the loop.
    PreferenceDesc noEntry = Checkbox(3, L"NoEntry", L"true");
    noEntry.noEntry = true;
    PreferenceDesc unsupported = Checkbox(4, L"Text", L"x");
    unsupported.type = PromptEntryType::Text;
    StartWith({Checkbox(1, L"ProxySettings", L"true"),
               Choice(2, L"PublicProxyServerAddress", L"a", {L"a"}), std::nullopt, noEntry,
               unsupported, Checkbox(5, L"Shown", L"true")});
    const NoticeView page = Page();
    EXPECT_FALSE(page.Has("ProxySettings"));
    EXPECT_FALSE(page.Has("PublicProxyServerAddress"));
    EXPECT_FALSE(page.Has("Text"));
    EXPECT_TRUE(page.Has("Shown"));
    // Rows: the two hidden ones, the unsupported one and the shown one; none for the null
    // preference and the preference without a prompt entry.
    const std::string text = page.Text();
    // Counts the opening tags in the whole notice. Of six preferences, two yield no row, which
    // leaves four. Moving on by one character after each hit keeps the search from finding the
    // same tag again.
    int rows = 0;
    for (auto p = text.find("<row"); p != std::string::npos; p = text.find("<row", p + 1))
        ++rows;
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(HasLog('W', "NULL preference pointer encountered in PreferenceInfo, skipping"));
    EXPECT_TRUE(HasLog('W', "NULL prompt entry pointer in PreferenceInfo, skipping"));
    // The number in the message is the logged value of the Text type, so renumbering that
    // enumeration would change the expected text.
    EXPECT_TRUE(HasLog('W', "Unsupported preference type (0) encountered"));

    // No handler was registered for the hidden preference: its event is unknown.
    SendEvent("<wdguiEvent id=\"ProxySettings_OnPress\">"
              "<checkbox id=\"ProxySettings\" checked=\"false\"/></wdguiEvent>");
    EXPECT_TRUE(HasLog('I', "Quorlin received an unknown event."));
}

// One event carries four children: one without an id, one with an unknown id, one whose new value
// is refused and one that is valid. The first three must neither stop the fourth nor prevent the
// single save at the end.
TEST_F(PreferencesTest, SaveSkipsChildrenWithoutIdUnknownIdsAndRefusedValues)
{
    PreferenceDesc refusing = Checkbox(2, L"Locked", L"true");
    // Makes the simulated preference reject a new value, which is how the failing branch for
    // checkboxes is reached.
    refusing.refuseSet = true;
    StartWith({Checkbox(1, L"AutoConnect", L"true"), refusing});
    Page();
    SendEvent("<wdguiEvent id=\"AutoConnect_OnPress\">"
              "<checkbox checked=\"true\"/>"
              "<checkbox id=\"NoSuchControl\" checked=\"true\"/>"
              "<checkbox id=\"Locked\" checked=\"false\"/>"
              "<checkbox id=\"AutoConnect\" checked=\"false\"/></wdguiEvent>");
    const std::vector<ApiCall> calls = TakeCalls();
    EXPECT_EQ(CallsNamed(calls, "savePreferences").size(), 1u);
    EXPECT_EQ(SavedValue(calls, 1), "false");
    // The save covers the whole set, not just the changed entries. The refused preference is
    // therefore part of the call, with its old value.
    EXPECT_EQ(SavedValue(calls, 2), "true");
    EXPECT_TRUE(HasLog('W', "Unexpected missing id for preference event"));
    // An id that no page registered is not taken for some other preference.
    EXPECT_EQ(CountLog("Preference with given id not found"), 1);
    EXPECT_TRUE(HasLog('W', "setPreferenceValue failed to save checkbox"));
}

TEST_F(PreferencesTest, WithoutAPreferenceSetNothingIsShownOrSaved)
{
    // Here the set itself is missing, not one of its elements, so StartWith cannot be used.
    Sim().SetPreferences(std::nullopt);
    StartDisconnected();
    // At least one, because the module may ask for the preferences more than once during the
    // start.
    EXPECT_GE(CountLog("Unable to acquire preference access"), 1);
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    EXPECT_FALSE(LastPage(TakeNoticeViews()).has_value());
    SendEvent("<wdguiEvent id=\"AutoConnect_OnPress\"><checkbox id=\"AutoConnect\" "
              "checked=\"false\"/></wdguiEvent>");
    // The event names a control that was never put on a page, so it must end without a save.
    EXPECT_EQ(CallsNamed(TakeCalls(), "savePreferences").size(), 0u);
}

TEST_F(PreferencesTest, PageIsGreyedOutWhileConnectingAndRebuiltWhenConnected)
{
    // The connect event below picks "a.example", so the host list has to contain it before the
    // module starts.
    Sim().SetHostNames({L"a.example"});
    StartWith({Checkbox(1, L"AutoConnect", L"true"), Choice(2, L"Mode", L"a", {L"a", L"b"})});
    Page();

    // Connecting greys the page out.
    SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\">"
              "<combobox id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>");
    // Takes everything sent by the press, so that the later checks see only what follows the next
    // step.
    std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].Attr("AutoConnect", "disabled"), "true");
    EXPECT_EQ(notices[0].Attr("Mode_lbl", "disabled"), "true");
    EXPECT_EQ(notices[0].Attr("Mode", "disabled"), "true");

    // A change saved meanwhile is not followed by a page while greyed out.
    SendEvent("<wdguiEvent id=\"AutoConnect_OnPress\"><checkbox id=\"AutoConnect\" "
              "checked=\"false\"/></wdguiEvent>");
    // Greying out affects only what is shown: the change still reaches the client, in exactly one
    // save.
    EXPECT_EQ(CallsNamed(TakeCalls(), "savePreferences").size(), 1u);
    EXPECT_FALSE(LastPage(TakeNoticeViews()).has_value());

    // Passive states keep it greyed out; the connected state rebuilds it.
    Sim().InjectState(ConnectionState::Reconnecting, ConnectionSubState::None, L"Connecting");
    Settle();
    notices = TakeNoticeViews();
    EXPECT_FALSE(LastPage(notices).has_value());
    ASSERT_FALSE(notices.empty());
    // The notice has no page element, yet it sets the control's state. The greyed state is sent as
    // an update to existing controls and not as a new page.
    EXPECT_EQ(notices[0].Attr("AutoConnect", "disabled"), "true");

    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    auto page = LastPage(TakeNoticeViews());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->Attr("AutoConnect", "disabled"), "false");
    // The box was "true" at the start, so "false" here proves that the change made while greyed
    // out was kept and is shown by the rebuilt page.
    EXPECT_EQ(page->Attr("AutoConnect", "checked"), "false");
}

// The starting point of a connect attempt that the client refuses, and what the page must look
// like around it.
struct RefusedConnectCase
{
    const char* name;
    bool connectRequestActive; // the disconnected report greys the page out
    bool pageShown;            // enabled before the press, and so after the refusal
};

// A failing case is reported by its name.
void PrintTo(const RefusedConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreferencesRefusedConnectTest : public PreferencesTest,
                                      public ::testing::WithParamInterface<RefusedConnectCase>
{
};

// A refused connect must restore the earlier state and not simply enable the page. One case starts
// with an enabled page and the other with a page that was already greyed out.
TEST_P(PreferencesRefusedConnectTest, RefusedConnectGivesThePageBackAsItWas)
{
    const RefusedConnectCase& c = GetParam();
    Sim().SetHostNames({L"a.example"});
    StartWith({Checkbox(1, L"AutoConnect", L"true")});
    // Must be set before the state is injected, because the report of that state decides whether
    // the page is greyed out.
    Sim().SetConnectRequestActive(c.connectRequestActive);
    Sim().InjectState(4, 0, L"Disconnected");
    Settle();
    const auto before = LastPage(TakeNoticeViews());
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->Attr("AutoConnect", "disabled"), c.pageShown ? "false" : "true");
    // Set only now, so that it affects the connect call made by the button press below.
    Sim().SetConnectResult(false);

    SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\">"
              "<combobox id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>");
    std::vector<NoticeView> notices = TakeNoticeViews();
    // The first notice greys the page out for the attempt; the second follows the refusal. That
    // second one carries a page only if the page was enabled before, since otherwise there is
    // nothing to give back.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].Attr("AutoConnect", "disabled"), "true");
    EXPECT_EQ(LastPage({notices[1]}).has_value(), c.pageShown);
    if (c.pageShown)
    {
        EXPECT_EQ(notices[1].Attr("AutoConnect", "disabled"), "false");
    }
    // Shows that the attempt really reached the client and was refused there, and that it was not
    // repeated.
    EXPECT_EQ(CallsNamed(TakeCalls(), "connect").size(), 1u);

    // A change saved afterwards is shown as before the press.
    SendEvent("<wdguiEvent id=\"AutoConnect_OnPress\"><checkbox id=\"AutoConnect\" "
              "checked=\"false\"/></wdguiEvent>");
    EXPECT_EQ(CallsNamed(TakeCalls(), "savePreferences").size(), 1u);
    const auto page = LastPage(TakeNoticeViews());
    // The save happens in both cases, but only an enabled page is sent again. When none is
    // expected, its absence is the result and the check of the box is left out.
    ASSERT_EQ(page.has_value(), c.pageShown);
    if (page)
    {
        EXPECT_EQ(page->Attr("AutoConnect", "checked"), "false");
    }
}

// The two flags are opposites in both cases: an active connect request means a greyed-out page
// before the press and no page after the refusal.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesRefusedConnectTest,
                         ::testing::Values(RefusedConnectCase{"PageShown", false, true},
                                           RefusedConnectCase{"PageGreyedOut", true, false}),
                         [](const ::testing::TestParamInfo<RefusedConnectCase>& p)
                         { return std::string(p.param.name); });

TEST_F(PreferencesTest, QuitIsDisabledInLockedDownMode)
{
    // The mode is set before the start, so the module already finds it when it builds its first
    // window.
    Sim().SetOperatingModes(OperatingMode::LockedDown);
    StartWith({Checkbox(1, L"AutoConnect", L"true")});
    const NoticeView page = Page();
    EXPECT_NE(page.Text().find("<application disableQuit=\"true\"/>"), std::string::npos);
}

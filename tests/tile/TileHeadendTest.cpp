// The headend list: refills, the default host, the pending "-connect" host, window hints.
#include "tests/tile/TileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tiletest;

namespace
{
// Tests of the headend combo box share one cycle: the simulated API gets its host names, default
// host and modes, a state report or callback is injected, and the update notice that results is
// read back. Set up Sim() before the report it should affect, because the expectations rely on
// each disconnected report refilling the list from what the API offers at that moment.
class TileHeadend : public ModuleFixture
{
protected:
    // A disconnected report and the one update notice it sends.
    NoticeView ReportDisconnected()
    {
        Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
        Settle();
        const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
        EXPECT_EQ(updates.size(), 1u);
        // EXPECT_EQ lets the helper run on after a failure, and ASSERT_EQ cannot be used in a
        // function that returns a value. The empty view avoids calling back() on an empty vector,
        // which would be undefined.
        return updates.empty() ? NoticeView("") : updates.back();
    }
};

// A typed host is in no list from the API, so the refill has to add it as an extra, selected entry
// behind the listed ones. Compare ListedHostIsDroppedWhenItLeavesTheList, where the host came from
// the list.
TEST_F(TileHeadend, TypedHostStaysSelectedAcrossRefills)
{
    OfferTwoHosts(Sim());
    StartDisconnected();

    SendEvent(ActionPress("typed.example"));
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{"typed.example"}));
    TakeNoticeViews();

    // One refill is not enough: the second round shows that the first one neither dropped the
    // typed host nor added it a second time.
    for (int round = 0; round < 2; ++round)
    {
        const NoticeView n = ReportDisconnected();
        const std::vector<ComboItem> expected = {
            {"a.example", false}, {"b.example", false}, {"typed.example", true}};
        EXPECT_EQ(HeadendItems(n), expected);
        EXPECT_EQ(Module().SelectedHost(), L"typed.example");
    }
}

// A host picked from the list stays selected only as long as the API still lists it; after that
// the default host is used and the old name is not added back.
TEST_F(TileHeadend, ListedHostIsDroppedWhenItLeavesTheList)
{
    OfferTwoHosts(Sim());
    StartDisconnected();

    // Picking an entry is enough to connect; no press of the action button follows.
    SendEvent(HeadendSelect("b.example"));
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{"b.example"}));
    TakeNoticeViews();

    // Still listed: it stays the selection.
    NoticeView n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"a.example", false}, {"b.example", true}}));

    // Gone from the list: the API's default host takes over.
    Sim().SetHostNames({L"a.example", L"c.example"});
    // The new default is the second entry on purpose: a fallback to the first entry would select
    // a.example and fail the check.
    Sim().SetDefaultHost(L"c.example");
    n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"a.example", false}, {"c.example", true}}));
    EXPECT_EQ(Module().SelectedHost(), L"c.example");
}

TEST_F(TileHeadend, AutomaticSelectionDisablesTheList)
{
    OfferTwoHosts(Sim());
    // HostEditable is set as well to show that automatic selection wins: the list is disabled and
    // its tooltip does not offer typing.
    Sim().SetOperatingModes(OperatingMode::AutomaticSelection | OperatingMode::HostEditable);
    StartDisconnected();

    const NoticeView n = ReportDisconnected();
    EXPECT_EQ(n.Attr(HeadendId, "disabled"), "true");
    EXPECT_EQ(HeadendItems(n),
              (std::vector<ComboItem>{
                  {"a.example", false}, {"b.example", false}, {"Automatic Selection", true}}));
    EXPECT_EQ(Module().SelectedHost(), L"Automatic Selection");
    // A disabled list keeps the plain tooltip of the refill.
    EXPECT_EQ(n.Attr(HeadendId, "tooltip"), "Select the secure gateway to connect to");
}

// One row of kEditableCases: the modes and hosts the API reports, and the two attributes expected
// on the combo box.
struct EditableCase
{
    // Becomes the suffix of the googletest test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // OperatingMode bits joined with |; 0 means that no mode is set.
    std::uint32_t modes;
    std::vector<std::wstring> hosts;
    const char* editable;
    const char* tooltip;
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// EditableCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EditableCase& c, std::ostream* os)
{
    *os << c.name;
}

// TEST_P needs a fixture that carries the parameter; deriving from TileHeadend keeps
// ReportDisconnected() available.
class TileHeadendEditable : public TileHeadend, public ::testing::WithParamInterface<EditableCase>
{
};

// "disabled" is expected to be "false" in each row: a list that cannot be typed into can still be
// used to pick a host.
TEST_P(TileHeadendEditable, ModesDecideEditableAndTooltip)
{
    const EditableCase& c = GetParam();
    Sim().SetHostNames(c.hosts);
    Sim().SetDefaultHost(L"a.example");
    Sim().SetOperatingModes(c.modes);
    StartDisconnected();

    const NoticeView n = ReportDisconnected();
    EXPECT_EQ(n.Attr(HeadendId, "editable"), c.editable);
    EXPECT_EQ(n.Attr(HeadendId, "disabled"), "false");
    EXPECT_EQ(n.Attr(HeadendId, "tooltip"), c.tooltip);
}

// LockedDown outranks HostEditable, so both bits together give the same result as LockedDown
// alone. The tooltip goes with "editable": it offers typing just where the attribute is "true",
// even when the API lists no hosts.
const EditableCase kEditableCases[] = {
    {"NoModes", 0, {L"a.example"}, "false", "Select the secure gateway to connect to"},
    {"Editable",
     OperatingMode::HostEditable,
     {L"a.example"},
     "true",
     "Select or type the secure gateway to connect to"},
    {"EditableEmptyList",
     OperatingMode::HostEditable,
     {},
     "true",
     "Select or type the secure gateway to connect to"},
    {"NeverEditableWins",
     OperatingMode::HostEditable | OperatingMode::LockedDown,
     {L"a.example"},
     "false",
     "Select the secure gateway to connect to"},
    {"NeverEditableAlone",
     OperatingMode::LockedDown,
     {L"a.example"},
     "false",
     "Select the secure gateway to connect to"},
};

// The last argument names each test after its row instead of its index, for example
// Modes/TileHeadendEditable.ModesDecideEditableAndTooltip/NoModes.
INSTANTIATE_TEST_SUITE_P(Modes, TileHeadendEditable, ::testing::ValuesIn(kEditableCases),
                         [](const ::testing::TestParamInfo<EditableCase>& p)
                         { return std::string(p.param.name); });

// The selection is matched by name, not by position. With a.example selected, the first and third
// entries both match and both are marked, and the refill does not merge them.
TEST_F(TileHeadend, DuplicateNamesAreMarkedTwice)
{
    Sim().SetHostNames({L"a.example", L"b.example", L"a.example"});
    Sim().SetDefaultHost(L"a.example");
    StartDisconnected();

    const NoticeView n = ReportDisconnected();
    EXPECT_EQ(
        HeadendItems(n),
        (std::vector<ComboItem>{{"a.example", true}, {"b.example", false}, {"a.example", true}}));
}

// With neither hosts nor a default host the refill still sends one selected entry, with an empty
// name. Once the API has a default host, the next refill shows that host in its place, not next to
// it.
TEST_F(TileHeadend, EmptyListStillShowsOneSelectedEntry)
{
    StartDisconnected();
    NoticeView n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"", true}}));

    Sim().SetDefaultHost(L"only.example");
    n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"only.example", true}}));
}

// The names differ only in case, and the one that is not the default comes first. A comparison
// that ignores case would mark A.example too.
TEST_F(TileHeadend, HostNamesAreComparedExactly)
{
    Sim().SetHostNames({L"A.example", L"a.example"});
    Sim().SetDefaultHost(L"a.example");
    StartDisconnected();
    const NoticeView n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"A.example", false}, {"a.example", true}}));
}

// The default host callback sends a smaller update than a state report: entries and tooltip, but
// neither "disabled" nor a tray state. A list disabled by an earlier report therefore stays as it
// was.
TEST_F(TileHeadend, DefaultHostSelectsWithoutTouchingEnabledState)
{
    OfferTwoHosts(Sim());
    StartDisconnected();

    // The order matters: the last round, state 1, leaves a.example as the default host, and the
    // notification checked after the loop names it.
    for (int state : {4, 1})
    {
        SCOPED_TRACE(state);
        Sim().InjectState(state, ConnectionSubState::None, L"Some state");
        Settle();
        // Drops what the state report sent, so that the count below covers the default host
        // callback alone.
        TakeNoticeViews();

        Sim().InjectDefaultHost(state == 4 ? L"b.example" : L"a.example");
        Settle();
        const std::vector<NoticeView> notices = TakeNoticeViews();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].Type(), "update");
        EXPECT_FALSE(notices[0].HasAttr(HeadendId, "disabled"));
        EXPECT_EQ(notices[0].RootAttr("state"), "");
        // State 4 makes b.example the default and expects it marked; state 1 makes a.example the
        // default, so pickB is false and the marks swap.
        const bool pickB = state == 4;
        EXPECT_EQ(HeadendItems(notices[0]),
                  (std::vector<ComboItem>{{"a.example", !pickB}, {"b.example", pickB}}));
        EXPECT_EQ(notices[0].Attr(HeadendId, "tooltip"), "Select the secure gateway to connect to");
    }

    // The default host now names the host in the connected notification.
    Sim().InjectState(ConnectionState::Reconnecting, ConnectionSubState::None, L"Reconnecting");
    Settle();
    EXPECT_EQ(Notifications(TakeNoticeViews()),
              std::vector<std::string>{"Reconnecting: a.example"});
}

// A default host from the callback that is not listed is treated like a typed one: it is added
// behind the listed hosts and survives the next refill.
TEST_F(TileHeadend, DefaultHostNotInListIsAddedAndLaterKept)
{
    Sim().SetHostNames({L"a.example"});
    StartDisconnected();
    Sim().InjectDefaultHost(L"z.example");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(HeadendItems(notices[0]),
              (std::vector<ComboItem>{{"a.example", false}, {"z.example", true}}));
    // Not from the list, so not forgotten by the next refill.
    const NoticeView n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"a.example", false}, {"z.example", true}}));
}

// The "-connect" host is selected ahead of the API's default host as long as the service is
// available. Without the service a new default host can replace it.
TEST_F(TileHeadend, PendingConnectHostIsShownWhileServiceAvailable)
{
    OfferTwoHosts(Sim());
    // The arguments are passed in before Start(), so the pending host is known when the first
    // report fills the list.
    ASSERT_EQ(Register("-connect b.example"), 0);
    ASSERT_EQ(Start(), 0);
    TakeNoticeViews();

    NoticeView n = ReportDisconnected();
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"a.example", false}, {"b.example", true}}));

    Sim().SetServiceAvailable(false);
    n = ReportDisconnected();
    // The refill before stored b.example as the selection, and it is still listed.
    EXPECT_EQ(HeadendItems(n), (std::vector<ComboItem>{{"a.example", false}, {"b.example", true}}));
    // The pending host has not been used by a connect, but with the service unavailable it no
    // longer holds the selection against the callback's host.
    Sim().InjectDefaultHost(L"a.example");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(HeadendItems(notices[0]),
              (std::vector<ComboItem>{{"a.example", true}, {"b.example", false}}));
}

// The pending host is used up by the first service-ready callback in the disconnected state,
// whatever becomes of that connect. This keeps a failing host from being tried again and again.
TEST_F(TileHeadend, PendingConnectHostIsTriedOnce)
{
    // The parameter is appended to the host as it stands: "a.example" and "/grp" reach the API as
    // "a.example/grp".
    ASSERT_EQ(Register("-connect a.example -connectparam /grp"), 0);
    ASSERT_EQ(Start(), 0);
    PassState(ConnectionState::Disconnected, L"Disconnected");

    Sim().InjectServiceReady();
    Settle();
    std::vector<ApiCall> connects = CallsNamed(TakeCalls(), "connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(TextArg(connects[0], 0), "a.example/grp");
    EXPECT_EQ(Module().PendingConnectHost(), L"");

    // The connect did not bring a state report: the module is still disconnected, and a
    // second service-ready callback does not connect again.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Sim().InjectServiceReady();
    Settle();
    EXPECT_TRUE(CallsNamed(TakeCalls(), "connect").empty());
}

// A service-ready callback in another state discards the pending host instead of keeping it for
// later, so a disconnect that follows does not start a connection the user no longer expects.
TEST_F(TileHeadend, PendingConnectHostIsDroppedOutsideDisconnectedState)
{
    ASSERT_EQ(Register("-connect a.example"), 0);
    ASSERT_EQ(Start(), 0);
    // The connected report has to come before the callback, since the module's state at the time
    // of the callback decides between connecting and discarding.
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Sim().InjectServiceReady();
    Settle();
    EXPECT_TRUE(CallsNamed(TakeCalls(), "connect").empty());
    EXPECT_EQ(Module().PendingConnectHost(), L"");

    // Both conditions for an automatic connect are met now, so only the discarded host explains
    // why no call is made.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Sim().InjectServiceReady();
    Settle();
    EXPECT_TRUE(CallsNamed(TakeCalls(), "connect").empty());
}

// ---- window hints -------------------------------------------------------------------------

class TileHints : public TileHeadend
{
};

TEST_F(TileHints, ShowAndHideTheWindow)
{
    StartDisconnected();
    // Hint 0 hides the window and hint 1 shows it, giving show="false" and then show="true".
    for (int hint : {0, 1})
    {
        SCOPED_TRACE(hint);
        Sim().InjectWMHint(hint, 77);
        Settle();
        const std::vector<NoticeView> notices = TakeNoticeViews();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].Type(), "update");
        const XmlNode application = notices[0].Root().FirstChild("application");
        ASSERT_FALSE(application.IsNull());
        EXPECT_EQ(application.GetAttribute("show"), hint == 1 ? "true" : "false");
    }
}

// The quit notice is a bare root element: its type says everything and no child element comes with
// it.
TEST_F(TileHints, QuitHintSendsQuitNotice)
{
    StartDisconnected();
    Sim().InjectWMHint(WMHint::Quit, 0);
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Type(), "quit");
    EXPECT_TRUE(notices[0].Root().FirstChild().IsNull());
}

// Before any state report the hint is accepted without sending a notice or logging an unexpected
// value. After one it refills the list from the API's current names.
TEST_F(TileHints, RefreshHostsOnlyAfterFirstReport)
{
    Sim().SetHostNames({L"a.example"});
    Sim().SetDefaultHost(L"a.example");
    // Start() is used without a disconnected report, because StartDisconnected() would already
    // count as the first report.
    ASSERT_EQ(Start(), 0);
    TakeNoticeViews();
    Sim().InjectWMHint(WMHint::RefreshHosts, 0);
    Settle();
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_EQ(CountLog("Unexpected hint value 3"), 0);

    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNoticeViews();
    Sim().SetHostNames({L"a.example", L"n.example"});
    Sim().InjectWMHint(WMHint::RefreshHosts, 0);
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Type(), "update");
    // The refill keeps the list disabled, as it must be while connected; new names alone do not
    // make it usable.
    EXPECT_EQ(notices[0].Attr(HeadendId, "disabled"), "true");
    EXPECT_EQ(HeadendItems(notices[0]),
              (std::vector<ComboItem>{{"a.example", true}, {"n.example", false}}));
}

TEST_F(TileHints, RefreshPreferencesIsNotAnUnexpectedHint)
{
    StartDisconnected();
    Sim().InjectWMHint(WMHint::RefreshPreferences, 0);
    Settle();
    EXPECT_EQ(CountLog("Unexpected hint value 4"), 0);
}

// The hint puts on the connecting look before any connecting report arrives. Only the three
// controls are disabled and the tray set to "Transition"; in the connected state the hint is
// logged and dropped.
TEST_F(TileHints, ShowConnectingOnlyWhileDisconnected)
{
    StartDisconnected();
    Sim().InjectWMHint(WMHint::ShowConnecting, 0);
    Settle();
    std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    // The whole list of top-level elements is compared, so an extra element such as the tray text
    // would fail here.
    EXPECT_EQ(TopLevel(notices[0]),
              (std::vector<std::string>{"vpn_connect_toggle_menu_item", "simple_action_btn",
                                        "simple_headend_combobox"}));
    for (const char* id :
         {"vpn_connect_toggle_menu_item", "simple_action_btn", "simple_headend_combobox"})
    {
        EXPECT_EQ(notices[0].Attr(id, "disabled"), "true") << id;
    }
    // The connecting look keeps the labels.
    EXPECT_FALSE(notices[0].HasAttr(ActionButtonId, "label"));
    EXPECT_EQ(notices[0].RootAttr("state"), "Transition");

    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNoticeViews();
    Sim().InjectWMHint(WMHint::ShowConnecting, 0);
    Settle();
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(HasLog('I', "SHOWCONNECTING hint received while not in DISCONNECTED state; "
                            "disregarding."));
}

// With no credential dialog open, the hint must not even try to close one, as the absent "No popup
// found" log entry shows.
TEST_F(TileHints, CloseCredentialsWithoutDialogDoesNothing)
{
    StartDisconnected();
    Sim().InjectWMHint(WMHint::CloseCredentials, 0);
    Settle();
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);
}

// Negative and large values take the same path as a small unknown one: nothing is sent, and the
// error names the number, for example "Unexpected hint value -1".
TEST_F(TileHints, UnexpectedHintIsLogged)
{
    StartDisconnected();
    for (int hint : {7, -1, 1000})
    {
        SCOPED_TRACE(hint);
        Sim().InjectWMHint(hint, 0);
        Settle();
        EXPECT_TRUE(TakeNotices().empty());
        EXPECT_TRUE(HasLog('E', "Unexpected hint value " + std::to_string(hint)));
    }
}
} // namespace

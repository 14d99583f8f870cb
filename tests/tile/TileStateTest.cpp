// The tile and the tray as the connection state reports drive them.
#include "tests/tile/TileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace tiletest;

namespace
{
// What the first report is expected to do to the headend list. Disabling and refilling are
// separate: a refill sends entries together with the "disabled" attribute, while Disabled leaves
// the entries already shown in place.
enum class Headend
{
    Untouched,        // not in the notice
    Disabled,         // only "disabled" = "true", no entries
    RefilledDisabled, // entries, "disabled" = "true"
    RefilledEnabled,  // entries, "disabled" = "false"
};

// One row of kStateCases: the first four values after the name are what the API reports, the rest
// is the look expected on the button, the menu item, the list and the tray.
struct StateCase
{
    const char* name;
    int state;
    // A plain number, so that a row can also use a value without a named constant, such as
    // sub-state 1.
    int subState;
    std::uint32_t modes;
    // Makes a disconnected report look like a transition: the button is disabled and the tray
    // shows "Transition" although the state itself is disconnected.
    bool connectRequestActive;
    // Expected in four places: the label and the tooltip of both the button and the menu item.
    const char* buttonLabel;
    const char* buttonDisabled;
    const char* buttonFocus; // nullptr: not set
    const char* menuDisabled;
    Headend headend;
    // The "state" attribute on the root element of the update, which goes with the tray.
    const char* tray;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

// In the connected, reconnecting and paused states the Disconnect button is usable only with
// DisconnectAllowed; disconnected and connecting need no mode bit. TrustedNetwork changes the tray
// only when paused or disconnected, and UntrustedOverride turns it back to "Neutral". Attention
// and AttentionAlt give the same tray state, while sub-state 1 stays "Good". Where a focus is
// expected it is the opposite of "disabled"; the passive and connecting looks leave it out.
const StateCase kStateCases[] = {
    {"Initial0", ConnectionState::Initializing, ConnectionSubState::None, 0, false, "Connect",
     "true", nullptr, "true", Headend::Disabled, "Transition"},
    {"Disconnecting3", ConnectionState::Disconnecting, ConnectionSubState::None,
     OperatingMode::DisconnectAllowed, false, "Connect", "true", nullptr, "true", Headend::Disabled,
     "Transition"},
    {"ConnectedNoDisconnectMode", ConnectionState::Connected, ConnectionSubState::None, 0, false,
     "Disconnect", "true", "false", "true", Headend::RefilledDisabled, "Good"},
    {"ConnectedDisconnectMode", ConnectionState::Connected, ConnectionSubState::None,
     OperatingMode::DisconnectAllowed, false, "Disconnect", "false", "true", "false",
     Headend::RefilledDisabled, "Good"},
    {"ConnectedSubState2", ConnectionState::Connected, ConnectionSubState::Attention,
     OperatingMode::DisconnectAllowed, false, "Disconnect", "false", "true", "false",
     Headend::RefilledDisabled, "Attention"},
    {"ConnectedSubState400", ConnectionState::Connected, ConnectionSubState::AttentionAlt, 0, false,
     "Disconnect", "true", "false", "true", Headend::RefilledDisabled, "Attention"},
    {"ConnectedSubState1", ConnectionState::Connected, 1, 0, false, "Disconnect", "true", "false",
     "true", Headend::RefilledDisabled, "Good"},
    {"ConnectedTrustedModesIgnored", ConnectionState::Connected, ConnectionSubState::None,
     OperatingMode::TrustedNetwork, false, "Disconnect", "true", "false", "true",
     Headend::RefilledDisabled, "Good"},
    {"Reconnecting2", ConnectionState::Reconnecting, ConnectionSubState::None,
     OperatingMode::DisconnectAllowed, false, "Disconnect", "false", "true", "false",
     Headend::Disabled, "Transition"},
    {"State5", ConnectionState::Pausing, ConnectionSubState::None, 0, false, "Disconnect", "true",
     "false", "true", Headend::Disabled, "Transition"},
    {"PausedNeutral", ConnectionState::Paused, ConnectionSubState::None,
     OperatingMode::DisconnectAllowed, false, "Disconnect", "false", "true", "false",
     Headend::Disabled, "Neutral"},
    {"PausedTrusted", ConnectionState::Paused, ConnectionSubState::None,
     OperatingMode::TrustedNetwork, false, "Disconnect", "true", "false", "true", Headend::Disabled,
     "Trusted"},
    {"PausedTrustedOverridden", ConnectionState::Paused, ConnectionSubState::None,
     OperatingMode::TrustedNetwork | OperatingMode::UntrustedOverride, false, "Disconnect", "true",
     "false", "true", Headend::Disabled, "Neutral"},
    {"DisconnectedNeutral", ConnectionState::Disconnected, ConnectionSubState::None, 0, false,
     "Connect", "false", "true", "false", Headend::RefilledEnabled, "Neutral"},
    {"DisconnectedTrusted", ConnectionState::Disconnected, ConnectionSubState::None,
     OperatingMode::TrustedNetwork, false, "Connect", "false", "true", "false",
     Headend::RefilledEnabled, "Trusted"},
    {"DisconnectedTrustedOverridden", ConnectionState::Disconnected, ConnectionSubState::None,
     OperatingMode::TrustedNetwork | OperatingMode::UntrustedOverride, false, "Connect", "false",
     "true", "false", Headend::RefilledEnabled, "Neutral"},
    {"DisconnectedWhileConnectRequest", ConnectionState::Disconnected, ConnectionSubState::None,
     OperatingMode::TrustedNetwork, true, "Connect", "true", nullptr, "true", Headend::Disabled,
     "Transition"},
    {"Connecting8", ConnectionState::Connecting, ConnectionSubState::None,
     OperatingMode::DisconnectAllowed, false, "Cancel", "false", nullptr, "false",
     Headend::Untouched, "Transition"},
    {"Connecting8ConnectRequest", ConnectionState::Connecting, ConnectionSubState::None, 0, true,
     "Cancel", "false", nullptr, "false", Headend::Untouched, "Transition"},
};

class TileStateTable : public ModuleFixture, public ::testing::WithParamInterface<StateCase>
{
};

// Checks one complete update per row, from the tray text to the list entries, for the first report
// the module ever gets.
TEST_P(TileStateTable, FirstReportSetsTileAndTray)
{
    const StateCase& c = GetParam();
    OfferTwoHosts(Sim());
    Sim().SetOperatingModes(c.modes);
    Sim().SetConnectRequestActive(c.connectRequestActive);
    // StartDisconnected() would not do here: it would use up the first report, and the
    // disconnected rows would then be repeats that carry no tray text.
    ASSERT_EQ(Start(), 0);
    TakeNoticeViews();

    Sim().InjectState(c.state, c.subState, L"State text");
    Settle();
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    // n refers into the vector, so there must be an element before it is bound.
    ASSERT_EQ(updates.size(), 1u);
    const NoticeView& n = updates[0];

    // The first report after creation always changes the tray text.
    EXPECT_EQ(n.Attr("tray_state_string", "value"), "State text");
    // The statistics can be reset only in state 1, the connected state.
    EXPECT_EQ(n.Attr("stat_reset_btn", "disabled"), c.state == 1 ? "false" : "true");
    EXPECT_EQ(n.RootAttr("state"), c.tray);

    EXPECT_EQ(n.Attr(ActionButtonId, "label"), c.buttonLabel);
    EXPECT_EQ(n.Attr(ActionButtonId, "tooltip"), c.buttonLabel);
    EXPECT_EQ(n.Attr(ActionButtonId, "disabled"), c.buttonDisabled);
    if (c.buttonFocus == nullptr)
    {
        // A missing attribute is not the same as "false": here the update must leave the focus
        // alone.
        EXPECT_FALSE(n.HasAttr(ActionButtonId, "focus"));
    }
    else
    {
        EXPECT_EQ(n.Attr(ActionButtonId, "focus"), c.buttonFocus);
    }
    EXPECT_EQ(n.Attr(MenuItemId, "label"), c.buttonLabel);
    EXPECT_EQ(n.Attr(MenuItemId, "disabled"), c.menuDisabled);
    // The tooltip follows the label, so that the two never contradict each other.
    EXPECT_EQ(n.Attr(MenuItemId, "tooltip"), c.buttonLabel);

    switch (c.headend)
    {
    case Headend::Untouched:
        EXPECT_FALSE(n.Has(HeadendId));
        break;
    case Headend::Disabled:
        EXPECT_EQ(n.Attr(HeadendId, "disabled"), "true");
        // No child elements means that the list was disabled without a refill.
        EXPECT_TRUE(n.ChildNames("simple_headend_combobox").empty());
        break;
    case Headend::RefilledDisabled:
    case Headend::RefilledEnabled:
    {
        // Both refills expect the same entries, with the default host a.example marked; only the
        // "disabled" attribute tells them apart.
        const bool enabled = c.headend == Headend::RefilledEnabled;
        EXPECT_EQ(n.Attr(HeadendId, "disabled"), enabled ? "false" : "true");
        const std::vector<ComboItem> expected = {{"a.example", true}, {"b.example", false}};
        EXPECT_EQ(HeadendItems(n), expected);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(States, TileStateTable, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& p)
                         { return std::string(p.param.name); });

// Fixture for tests that follow several reports in a row, where the result depends on what the
// module remembers of the one before.
class TileState : public ModuleFixture
{
protected:
    // The one update that a state report brings; nothing (and a failure) otherwise.
    std::optional<NoticeView> ReportedUpdate(std::int32_t state, std::int32_t subState,
                                             const wchar_t* text)
    {
        Sim().InjectState(state, subState, text);
        Settle();
        const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
        EXPECT_EQ(updates.size(), 1u);
        // The caller must check the result with ASSERT_TRUE before using it, since a wrong number
        // of updates has already been recorded as a failure but does not stop the test.
        if (updates.size() != 1)
            return std::nullopt;
        return updates[0];
    }
};

namespace
{
// The ids of the first `count` top-level elements (all of them when there are fewer).
std::vector<std::string> FirstTopLevel(const NoticeView& notice, std::size_t count)
{
    // resize() beyond the current size would add empty ids. With three elements and a count of 5
    // the minimum keeps three, so a failing comparison shows only ids that were really sent.
    std::vector<std::string> order = TopLevel(notice);
    order.resize(std::min(order.size(), count));
    return order;
}
} // namespace

// The order of the elements is part of what is sent. In the connected state the button comes
// before the menu item; in the disconnected state the menu item comes first and two sub-status
// lines follow the list.
TEST_F(TileState, ControlOrderDependsOnState)
{
    Sim().SetHostNames({L"a.example"});
    StartDisconnected();

    std::optional<NoticeView> update =
        ReportedUpdate(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    ASSERT_TRUE(update);
    EXPECT_EQ(
        FirstTopLevel(*update, 5),
        (std::vector<std::string>{"tray_state_string", "stat_reset_btn", "simple_action_btn",
                                  "vpn_connect_toggle_menu_item", "simple_headend_combobox"}));

    update =
        ReportedUpdate(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    ASSERT_TRUE(update);
    EXPECT_EQ(FirstTopLevel(*update, 7),
              (std::vector<std::string>{"tray_state_string", "stat_reset_btn",
                                        "vpn_connect_toggle_menu_item", "simple_action_btn",
                                        "simple_headend_combobox", "simple_substatus_left",
                                        "simple_substatus_right"}));
    // The lines are sent with empty values, which clears text left over from the connection;
    // leaving them out would keep it on display.
    EXPECT_EQ(update->Attr(SubstatusLeftId, "value"), "");
    EXPECT_EQ(update->Attr(SubstatusRightId, "value"), "");

    // A connect request in flight keeps the disconnected order but not the sub-status lines.
    Sim().SetConnectRequestActive(true);
    // Sub-state 1 makes this a change from the report before. With the same sub-state it would be
    // a repeat, and the expected "tray_state_string" would be missing.
    update = ReportedUpdate(ConnectionState::Disconnected, 1, L"Disconnected");
    ASSERT_TRUE(update);
    EXPECT_EQ(FirstTopLevel(*update, 5),
              (std::vector<std::string>{"tray_state_string", "stat_reset_btn",
                                        "vpn_connect_toggle_menu_item", "simple_action_btn",
                                        "simple_headend_combobox"}));
    EXPECT_FALSE(update->Has(SubstatusLeftId));
}

// A report with the same state and sub-state still sends the controls and the tray state again,
// but neither the tray text nor a notification, so the user is not told twice.
TEST_F(TileState, RepeatedReportResendsControlsWithoutTrayText)
{
    StartDisconnected();
    Sim().SetOperatingModes(OperatingMode::DisconnectAllowed);
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNoticeViews();

    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Type(), "update");
    EXPECT_FALSE(notices[0].Has("tray_state_string"));
    EXPECT_EQ(notices[0].Attr(ActionButtonId, "label"), "Disconnect");
    EXPECT_EQ(notices[0].RootAttr("state"), "Good");
    EXPECT_TRUE(Notifications(notices).empty());
}

// A new sub-state is enough to send the tray text again, but a notification needs a new state. The
// single notice in each step is the update, with no popup after it.
TEST_F(TileState, SubStateChangeResendsTrayWithoutNotification)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNoticeViews();

    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::Attention,
                      L"Connected (limited)");
    Settle();
    std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attr("tray_state_string", "value"), "Connected (limited)");
    EXPECT_EQ(notices[0].RootAttr("state"), "Attention");

    // Going back to the earlier sub-state is a change as well, so the text and the tray return to
    // what they were.
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attr("tray_state_string", "value"), "Connected");
    EXPECT_EQ(notices[0].RootAttr("state"), "Good");
}

// One row of kNotificationCases: an optional default host, then the report, then the notification
// texts it should bring.
struct NotificationCase
{
    const char* name;
    const wchar_t* defaultHost; // nullptr: no DefaultHostCB
    int state;
    const wchar_t* text;
    // Empty when the state shows no notification; otherwise the one text expected.
    std::vector<std::string> expected;
};

void PrintTo(const NotificationCase& c, std::ostream* os)
{
    *os << c.name;
}

class TileNotification : public ModuleFixture,
                         public ::testing::WithParamInterface<NotificationCase>
{
};

// The update has to come before the notification. For rows that expect none, only the absence of a
// notification is checked, not the number of notices.
TEST_P(TileNotification, StateChangeShowsNotificationAfterUpdate)
{
    const NotificationCase& c = GetParam();
    StartDisconnected();
    if (c.defaultHost != nullptr)
    {
        // The callback sends an update of its own, which is dropped so that the count below starts
        // with the state report.
        Sim().InjectDefaultHost(c.defaultHost);
        Settle();
        TakeNoticeViews();
    }

    Sim().InjectState(c.state, ConnectionSubState::None, c.text);
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    EXPECT_EQ(Notifications(notices), c.expected);
    if (!c.expected.empty())
    {
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].Type(), "update");
        const XmlNode popup = notices[1].Root().FirstChild("popup");
        // An empty result from GetAttribute() could also mean that the attribute is missing. The
        // flag shows that the notification carries an id, though an empty one.
        bool hasId = false;
        EXPECT_EQ(popup.GetAttribute("id", hasId), "");
        EXPECT_TRUE(hasId);
        EXPECT_EQ(popup.GetAttribute("severity"), "info");
        EXPECT_EQ(popup.FirstChild("text").GetAttribute("sensitive"), "false");
    }
}

// States 1, 2 and 5 show a notification; 0, 3, 6 and 8 do not, even with a host known. Without a
// host the connected text stands alone, while the other two keep the separator, as in
// "Reconnecting: ". The non-ASCII row checks the conversion to UTF-8: U+00E9 becomes the bytes C3
// A9 and U+2713 becomes E2 9C 93.
const NotificationCase kNotificationCases[] = {
    {"ConnectedWithoutHost", nullptr, 1, L"Connected", {"Connected"}},
    {"ConnectedWithHost", L"vpn.example", 1, L"Connected", {"Connected: vpn.example"}},
    {"ReconnectingWithoutHost", nullptr, 2, L"Reconnecting", {"Reconnecting: "}},
    {"ReconnectingWithHost", L"vpn.example", 2, L"Reconnecting", {"Reconnecting: vpn.example"}},
    {"State5WithoutHost", nullptr, 5, L"Five", {"Five: "}},
    {"NonAsciiText",
     L"h\u00e9.example",
     1,
     L"Verbunden \u2713",
     {"Verbunden \xE2\x9C\x93: h\xC3\xA9.example"}},
    {"Initial0", L"vpn.example", 0, L"Zero", {}},
    {"Disconnecting3", nullptr, 3, L"Disconnecting", {}},
    {"Paused6", nullptr, 6, L"Paused", {}},
    {"Connecting8", nullptr, 8, L"Connecting", {}},
};

INSTANTIATE_TEST_SUITE_P(States, TileNotification, ::testing::ValuesIn(kNotificationCases),
                         [](const ::testing::TestParamInfo<NotificationCase>& p)
                         { return std::string(p.param.name); });

// For these states the module stores the new value but sends nothing, so the tile keeps its last
// look. The stored value still matters when the next report is compared with it.
TEST_F(TileState, HiddenStatesAreRememberedButSendNothing)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    TakeNoticeViews();

    // Each round ends in the connected state again, so each hidden value is tested as a change
    // from connected and back.
    for (int hidden : {7, 9, -1, -7})
    {
        SCOPED_TRACE(hidden);
        Sim().InjectState(hidden, ConnectionSubState::None, L"Hidden");
        Settle();
        EXPECT_TRUE(TakeNotices().empty());
        EXPECT_EQ(Module().VpnState(), hidden);

        // The state in between counts: the next connected report is a change again.
        Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
        Settle();
        const std::vector<NoticeView> notices = TakeNoticeViews();
        // Without the hidden state in between, this would be a repeated connected report and bring
        // no notification.
        EXPECT_EQ(Notifications(notices), std::vector<std::string>{"Connected"});
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices[0].Attr("tray_state_string", "value"), "Connected");
    }
}

// The tile may still show a button from the state before, so a press can arrive here. It must
// neither connect nor disconnect, even though the event names a host.
TEST_F(TileState, PressingInHiddenStateDoesNothing)
{
    StartDisconnected();
    PassState(ConnectionState::Unknown, L"Hidden");

    SendEvent(ActionPress("a.example"));
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(TakeCalls().empty());
}

// The parameter says whether a connect request is active when the disconnected report arrives.
class TileStop : public ModuleFixture, public ::testing::WithParamInterface<bool>
{
};

// A stop with the tunnel up runs in two halves: Stop() asks for the disconnect and returns, and
// the disconnected report later completes it. Until then StopRequested() stays true and the module
// is not detached from the API.
TEST_P(TileStop, StopWhileConnectedWaitsForTheDisconnectedReport)
{
    const bool connectRequestActive = GetParam();
    StartDisconnected();
    PassState(ConnectionState::Connected, L"Connected");

    // The API's own view of the tunnel is set apart from the injected reports, so the test has to
    // keep the two in step by hand.
    Sim().SetConnected(true);
    ASSERT_EQ(Module().Stop(0), 0);
    Settle();
    EXPECT_TRUE(Module().StopRequested());
    const std::vector<ApiCall> disconnects = CallsNamed(TakeCalls(), "disconnect");
    ASSERT_EQ(disconnects.size(), 1u);
    // The argument of Stop() is passed on as the reason for the disconnect;
    // StopWithReasonOneDisconnectsWithReasonOne checks the value 1.
    EXPECT_EQ(NumberArg(disconnects[0], 0), 0);
    EXPECT_EQ(Host().StopCompleteCount(), 0);
    const std::vector<NoticeView> passive = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(passive.size(), 1u);
    // While the stop waits, the tile is made passive: the label still says Disconnect, but the
    // button, the menu item and the list are disabled so that no second request can be made.
    ExpectAttributes(passive[0], {{ActionButtonId, "label", "Disconnect"},
                                  {ActionButtonId, "disabled", "true"},
                                  {MenuItemId, "disabled", "true"},
                                  {HeadendId, "disabled", "true"}});
    EXPECT_EQ(passive[0].RootAttr("state"), "Transition");

    // A report that is not the disconnected state does not end the stop.
    Sim().InjectState(ConnectionState::Disconnecting, ConnectionSubState::None, L"Disconnecting");
    Settle();
    EXPECT_EQ(Host().StopCompleteCount(), 0);
    TakeNoticeViews();

    // The disconnected report is still shown, then the stop completes.
    Sim().SetConnected(false);
    // An active connect request changes only the look of the final update, "Transition" instead of
    // "Neutral"; it must not keep the stop from completing.
    Sim().SetConnectRequestActive(connectRequestActive);
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    // The wait is limited to five seconds, so a stop that does not complete fails the test instead
    // of hanging it.
    ASSERT_TRUE(Host().WaitForStopComplete(1, std::chrono::seconds(5)));
    const std::vector<NoticeView> notices = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attr(ActionButtonId, "label"), "Connect");
    EXPECT_EQ(notices[0].RootAttr("state"), connectRequestActive ? "Transition" : "Neutral");
    // Checked again as an exact count, to show that the stop is reported once and not more.
    EXPECT_EQ(Host().StopCompleteCount(), 1);
    EXPECT_FALSE(Module().StopRequested());
    // Detaching is the last half of the stop and happens once.
    EXPECT_EQ(CallsNamed(TakeCalls(), "detach").size(), 1u);
}

// Bool() gives false and then true, named Idle and Active.
INSTANTIATE_TEST_SUITE_P(ConnectRequest, TileStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p)
                         { return std::string(p.param ? "Active" : "Idle"); });

// Also covers the reconnecting state, where the tunnel still counts as up and a stop has to ask
// for a disconnect just as when connected.
TEST_F(TileState, StopWithReasonOneDisconnectsWithReasonOne)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Reconnecting, ConnectionSubState::None, L"Reconnecting");
    Settle();
    TakeCalls();
    Sim().SetConnected(true);
    ASSERT_EQ(Module().Stop(1), 0);
    Settle();
    const std::vector<ApiCall> disconnects = CallsNamed(TakeCalls(), "disconnect");
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(NumberArg(disconnects[0], 0), 1);
}

TEST_F(TileState, DisconnectRequestWhileDisconnectingOrDisconnectedDoesNothing)
{
    StartDisconnected();
    // Disconnecting: the request does nothing, the disconnected report that follows ends the
    // stop. (A stop's request while the last report says disconnected asks the API whether
    // the tunnel is still up, so that the stop neither leaves it up nor waits for a report
    // that does not come: tests/lifecycle/StopRaceTest.cpp.)
    for (int state : {3})
    {
        SCOPED_TRACE(state);
        // Brings the module into state 3 before Stop(), so the checks below see only what the stop
        // itself causes.
        PassState(state, L"Some state");
        // The API still reports a tunnel, so Stop asks for a disconnect first.
        Sim().SetConnected(true);
        ASSERT_EQ(Module().Stop(0), 0);
        Settle();
        EXPECT_TRUE(TakeNotices().empty());
        EXPECT_TRUE(TakeCalls().empty());
        // The stop stays open although it sent nothing: a disconnect is already under way, and its
        // report is still to come.
        EXPECT_EQ(Host().StopCompleteCount(), 0);
    }
}

// With "-sbl" a press of Disconnect ends the module but leaves the connection up: it detaches from
// the API without a disconnect call, and needs no disconnected report to complete.
TEST_F(TileState, StartBeforeLogonStopsInsteadOfDisconnecting)
{
    ASSERT_EQ(Register("-sbl"), 0);
    ASSERT_EQ(Start(), 0);
    // The mode makes the Disconnect button usable, so the press is one that would otherwise
    // disconnect.
    Sim().SetOperatingModes(OperatingMode::DisconnectAllowed);
    PassState(ConnectionState::Connected, L"Connected");

    SendEvent(ActionPress(""));
    ASSERT_TRUE(Host().WaitForStopComplete(1, std::chrono::seconds(5)));
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    // The one update is the passive look sent on the press, with the label kept and the button
    // disabled.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "label"), "Disconnect");
    EXPECT_EQ(updates[0].Attr(ActionButtonId, "disabled"), "true");
    const std::vector<ApiCall> calls = TakeCalls();
    EXPECT_TRUE(CallsNamed(calls, "disconnect").empty());
    EXPECT_EQ(CallsNamed(calls, "detach").size(), 1u);
    EXPECT_EQ(Host().StopCompleteCount(), 1);
}

// The counterpart of the dialog tests in TilePromptTest.cpp: the same change from connecting to
// disconnected, but without a prompt or a banner. No popup is closed and no answer is sent to the
// API.
TEST_F(TileState, DisconnectedReportWithoutDialogsClosesNothing)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    TakeNoticeViews();

    // With no dialog open nothing is closed and nothing is warned about.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    const std::vector<NoticeView> notices = TakeNoticeViews();
    EXPECT_TRUE(OfType(notices, "popup").empty());
    EXPECT_EQ(CountLog("No popup found of the given ID"), 0);
    EXPECT_TRUE(CallsNamed(TakeCalls(), "setBannerResponse").empty());
}

// The connecting look leaves the sub-status elements out instead of sending them empty, so text
// already shown there stays. The disconnected look, in contrast, clears the left and right lines.
TEST_F(TileState, ConnectingReportKeepsSubstatus)
{
    StartDisconnected();
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    const std::vector<NoticeView> updates = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].Has(SubstatusFullId));
    EXPECT_FALSE(updates[0].Has(SubstatusLeftId));
}
} // namespace

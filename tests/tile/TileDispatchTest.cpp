// The tile's events: validation, routing of the action button and the headend list, the
// whole connect round trip.
#include "tests/tile/TileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace tiletest;

namespace
{
// HasLog and CountLog compare the whole message, so these three texts must match the module's
// records character for character.
constexpr const char* kInvalidMessage =
    "VPN Quorlin could not validate an incoming event notification.";
constexpr const char* kNotAttachedMessage =
    "VPN Quorlin could not handle incoming event notification when API is not attached.";
// WorkerGate also looks for this text, to note when the worker handles an event that has no
// handler.
constexpr const char* kUnknownMessage = "Quorlin received an unknown event.";

class TileDispatch : public ModuleFixture
{
};

// Follows one session in order: setup notice, first state report, button press, connect call,
// report of the attempt. Each step takes its notices and calls, so the exact counts in the next
// step cover that step alone.
TEST_F(TileDispatch, RoundTripFromSetupToConnect)
{
    Sim().SetHostNames({L"a.example", L"b.example"});
    Sim().SetDefaultHost(L"b.example");
    // The parameter is expected to be appended to the chosen host unchanged: a.example and
    // ?realm=eng must reach the API as a.example?realm=eng.
    ASSERT_EQ(Register("-connectparam ?realm=eng"), 0);
    ASSERT_EQ(Start(), 0);

    // The setup notice lays out the tile; the buttons get their labels from the first report.
    std::vector<NoticeView> notices = TakeNoticeViews();
    // An ASSERT, because notices[0] is read next and must exist.
    ASSERT_FALSE(notices.empty());
    const NoticeView& setup = notices[0];
    ASSERT_EQ(setup.Type(), "setup");
    EXPECT_EQ(setup.Attr(ActionButtonId, "OnPress"), "simple_action_btn_OnPress");
    EXPECT_EQ(setup.Attr(ActionButtonId, "OnPressID"), "simple_headend_combobox");
    // Attr returns an empty string for a missing attribute as well as for an empty one, so only
    // HasAttr can show that the setup notice sets no label.
    EXPECT_FALSE(setup.HasAttr(ActionButtonId, "label"));
    ExpectAttributes(setup, {{MenuItemId, "OnPress", "vpn_connect_toggle_menu_item_OnPress"},
                             {MenuItemId, "OnPressID", "simple_headend_combobox"},
                             {HeadendId, "OnSelect", "simple_headend_combobox_OnSelect"},
                             {HeadendId, "OnSelectID", "simple_headend_combobox"},
                             {HeadendId, "tooltip", "Select the secure gateway to connect to"}});
    for (const char* id :
         {"simple_substatus_left", "simple_substatus_right", "simple_substatus_full"})
    {
        // Both checks are needed: the sub-status values must be present and empty, and Attr alone
        // would also accept a missing attribute.
        EXPECT_TRUE(setup.HasAttr(id, "value")) << id;
        EXPECT_EQ(setup.Attr(id, "value"), "") << id;
    }
    EXPECT_EQ(setup.Attr(TileLabelId, "value"), "VPN:");
    EXPECT_EQ(setup.Attr(TileLabelId, "tooltip"), "Virtual private network connection");
    EXPECT_FALSE(setup.Root().FirstChild("preferences").IsNull());
    const std::vector<std::string> order = TopLevel(setup);
    // Guards begin() + 8 below. Only the first eight elements are fixed; more may follow them.
    ASSERT_GE(order.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 8),
              (std::vector<std::string>{"simple_action_btn", "vpn_connect_toggle_menu_item",
                                        "simple_headend_combobox", "simple_substatus_left",
                                        "simple_substatus_right", "simple_substatus_full",
                                        "simple_tile_label", "preferences"}));
    EXPECT_EQ(Module().LookupControl("simple_action_btn_OnPress"), ControlKind::ActionPress);
    EXPECT_EQ(Module().LookupControl("vpn_connect_toggle_menu_item_OnPress"),
              ControlKind::ActionPress);
    EXPECT_EQ(Module().LookupControl("simple_headend_combobox_OnSelect"),
              ControlKind::HeadendSelect);

    // The first report brings the label and the host list. The default host b.example is the
    // selected item although it comes second, so the selection cannot simply be the first entry.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    notices = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attr(ActionButtonId, "label"), "Connect");
    EXPECT_EQ(HeadendItems(notices[0]),
              (std::vector<ComboItem>{{"a.example", false}, {"b.example", true}}));
    TakeCalls();

    // The user picks a.example and presses Connect.
    SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\"><combobox "
              "id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>");
    // Not filtered by type: the press must bring exactly one notice of any kind. It locks both
    // buttons and the list, while the label stays Connect until the next state report.
    notices = TakeNoticeViews();
    ASSERT_EQ(notices.size(), 1u);
    const NoticeView& passive = notices[0];
    EXPECT_EQ(passive.Type(), "update");
    EXPECT_EQ(passive.RootAttr("state"), "Transition");
    ExpectAttributes(passive, {{ActionButtonId, "label", "Connect"},
                               {ActionButtonId, "tooltip", "Connect"},
                               {ActionButtonId, "disabled", "true"},
                               {MenuItemId, "label", "Connect"},
                               {MenuItemId, "tooltip", "Connect"},
                               {MenuItemId, "disabled", "true"},
                               {HeadendId, "disabled", "true"}});

    const std::vector<ApiCall> calls = TakeCalls();
    ASSERT_EQ(CallNames(calls), std::vector<std::string>{"connect"});
    EXPECT_EQ(TextArg(calls[0], 0), "a.example?realm=eng");
    // The stored host is the bare name; the connect parameter is added only to the API argument.
    EXPECT_EQ(Module().SelectedHost(), L"a.example");

    // The API reports the attempt; the action button becomes Cancel.
    Sim().InjectState(ConnectionState::Connecting, ConnectionSubState::None, L"Connecting");
    Settle();
    notices = OfType(TakeNoticeViews(), "update");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attr(ActionButtonId, "label"), "Cancel");
    EXPECT_EQ(notices[0].Attr(ActionButtonId, "disabled"), "false");
}

// A connect that the API refuses brings two updates: one that locks the controls and one that
// gives them back. No state report is injected after the press, so the second update must come
// from the refusal itself.
TEST_F(TileDispatch, RefusedConnectGivesTheControlsBack)
{
    Sim().SetHostNames({L"a.example"});
    Sim().SetOperatingModes(OperatingMode::HostEditable);
    StartDisconnected();
    // Set after StartDisconnected, so that only the connect of this press is refused.
    Sim().SetConnectResult(false);

    SendEvent(MenuPress("a.example"));
    const std::vector<NoticeView> notices = TakeNoticeViews();
    const std::vector<NoticeView> updates = OfType(notices, "update");
    ASSERT_EQ(updates.size(), 2u);
    const NoticeView& back = updates[1];
    ExpectAttributes(back,
                     {{ActionButtonId, "label", "Connect"},
                      {ActionButtonId, "disabled", "false"},
                      {ActionButtonId, "focus", "true"},
                      {MenuItemId, "disabled", "false"},
                      {HeadendId, "disabled", "false"},
                      {HeadendId, "tooltip", "Select or type the secure gateway to connect to"}});
    EXPECT_EQ(HeadendItems(back), (std::vector<ComboItem>{{"a.example", true}}));
    EXPECT_EQ(back.RootAttr("state"), "Transition");
    // Exactly one connect call: a refusal must not lead to a second attempt.
    EXPECT_EQ(CallsNamed(TakeCalls(), "connect").size(), 1u);
}

// A press without a combobox child has an empty value, and that value replaces the default host
// a.example, both in the call and in the stored selection. An empty list selection behaves
// differently, as the next test shows.
TEST_F(TileDispatch, EmptyPressValueConnectsWithEmptyHost)
{
    Sim().SetHostNames({L"a.example"});
    Sim().SetDefaultHost(L"a.example");
    StartDisconnected();
    EXPECT_EQ(Module().SelectedHost(), L"a.example");

    SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\"/>");
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{""}));
    EXPECT_EQ(Module().SelectedHost(), L"");
}

// The first selection already connects to b.example. No new state is injected, so the module still
// counts as disconnected and accepts the second selection, whose empty value falls back to the
// stored host.
TEST_F(TileDispatch, EmptySelectionConnectsWithPreviousHost)
{
    OfferTwoHosts(Sim());
    StartDisconnected();
    SendEvent(HeadendSelect("b.example"));
    // Drops the connect of the first selection; otherwise ConnectHosts would return b.example
    // twice.
    TakeCalls();
    TakeNoticeViews();

    SendEvent(HeadendSelect(""));
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{"b.example"}));
}

// When the combobox has no value attribute, the label of the item marked selected is used. The
// selected item is the second one, so taking the first label would fail here.
TEST_F(TileDispatch, SelectedItemLabelIsTheValueWithoutValueAttribute)
{
    StartDisconnected();
    SendEvent("<wdguiEvent id=\"simple_headend_combobox_OnSelect\">"
              "<combobox id=\"simple_headend_combobox\"><comboitem label=\"x.example\"/>"
              "<comboitem label=\"y.example\" selected=\"true\"/></combobox></wdguiEvent>");
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{"y.example"}));
}

// The bytes C3 A9 are the UTF-8 form of U+00E9: the event carries them as bytes and the module
// stores a single wide character. The dot ends the hex escape; a hex digit directly after A9 would
// become part of it.
TEST_F(TileDispatch, NonAsciiHostReachesTheApi)
{
    StartDisconnected();
    SendEvent(ActionPress("h\xC3\xA9.example"));
    EXPECT_EQ(ConnectHosts(TakeCalls()), (std::vector<std::string>{"h\xC3\xA9.example"}));
    EXPECT_EQ(Module().SelectedHost(), L"h\u00e9.example");
}

// ---- the action button in every state -----------------------------------------------------

enum class PressEffect
{
    // Neither a notice nor an API call may follow the press.
    Nothing,
    Disconnect,
    // Differs from Disconnect in the API call and in the notice, which leaves the headend list
    // out.
    Cancel,
    Connect,
};

// One reported state and what a press must lead to in it; name becomes the last part of the test's
// name.
struct PressCase
{
    const char* name;
    int state; // -1: no report yet
    PressEffect effect;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

class TileActionPress : public ModuleFixture, public ::testing::WithParamInterface<PressCase>
{
};

// Brings the module into the state under test, then presses the action button and the menu item in
// turn. Both must have the same effect.
TEST_P(TileActionPress, ActsByState)
{
    const PressCase& c = GetParam();
    ASSERT_EQ(Start(), 0);
    // With -1 no state is injected, so the presses arrive before the module has had any report.
    if (c.state != -1)
    {
        Sim().InjectState(c.state, ConnectionSubState::None, L"Some state");
    }
    Settle();
    TakeNoticeViews();
    TakeCalls();

    // No state is injected between the two presses, so the second one meets the same reported
    // state. Notices and calls are taken in each round, which keeps the counts separate.
    for (const std::string& press : {ActionPress("a.example"), MenuPress("a.example")})
    {
        SCOPED_TRACE(press);
        SendEvent(press);
        // A queued disconnect runs after the item that the first settle waited for.
        Settle();
        const std::vector<NoticeView> notices = TakeNoticeViews();
        const std::vector<ApiCall> calls = TakeCalls();
        switch (c.effect)
        {
        case PressEffect::Nothing:
            EXPECT_TRUE(notices.empty());
            EXPECT_TRUE(calls.empty());
            break;
        case PressEffect::Disconnect:
            ASSERT_EQ(CallNames(calls), std::vector<std::string>{"disconnect"});
            // The only disconnect argument checked is the first, which must be the number 0.
            EXPECT_EQ(NumberArg(calls[0], 0), 0);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].Attr(ActionButtonId, "label"), "Disconnect");
            EXPECT_EQ(notices[0].Attr(ActionButtonId, "disabled"), "true");
            EXPECT_EQ(notices[0].Attr(HeadendId, "disabled"), "true");
            EXPECT_EQ(notices[0].RootAttr("state"), "Transition");
            break;
        case PressEffect::Cancel:
            ASSERT_EQ(CallNames(calls), std::vector<std::string>{"cancel"});
            ASSERT_EQ(notices.size(), 1u);
            ExpectAttributes(notices[0], {{ActionButtonId, "label", "Cancel"},
                                          {ActionButtonId, "tooltip", "Cancel"},
                                          {ActionButtonId, "disabled", "true"},
                                          {MenuItemId, "label", "Cancel"},
                                          {MenuItemId, "tooltip", "Cancel"},
                                          {MenuItemId, "disabled", "true"}});
            // Unlike the notice of a disconnect, which disables the list, the notice of a cancel
            // does not mention it.
            EXPECT_FALSE(notices[0].Has(HeadendId));
            EXPECT_EQ(notices[0].RootAttr("state"), "Transition");
            break;
        // Only the call is checked here; the round-trip test covers the notice that comes with a
        // connect.
        case PressEffect::Connect:
            ASSERT_EQ(CallNames(calls), std::vector<std::string>{"connect"});
            EXPECT_EQ(TextArg(calls[0], 0), "a.example");
            break;
        }
    }
}

// Three states lead to a disconnect, one to a cancel and one to a connect; in the other five rows
// the press must do nothing.
const PressCase kPressCases[] = {
    {"BeforeFirstReport", -1, PressEffect::Nothing},
    {"Initial0", ConnectionState::Initializing, PressEffect::Nothing},
    {"Connected1", ConnectionState::Connected, PressEffect::Disconnect},
    {"Reconnecting2", ConnectionState::Reconnecting, PressEffect::Disconnect},
    {"Disconnecting3", ConnectionState::Disconnecting, PressEffect::Nothing},
    {"Disconnected4", ConnectionState::Disconnected, PressEffect::Connect},
    {"State5", ConnectionState::Pausing, PressEffect::Nothing},
    {"Paused6", ConnectionState::Paused, PressEffect::Disconnect},
    {"Hidden7", ConnectionState::Unknown, PressEffect::Nothing},
    {"Connecting8", ConnectionState::Connecting, PressEffect::Cancel},
};

// GoogleTest requires test names made of letters, digits and underscores, each used once in the
// suite, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(States, TileActionPress, ::testing::ValuesIn(kPressCases),
                         [](const ::testing::TestParamInfo<PressCase>& p)
                         { return std::string(p.param.name); });

// The selection must be ignored completely: no notice, no call, and the host is not stored for a
// later connect either. PassState has already dropped what the Connected report brought.
TEST_F(TileDispatch, HeadendSelectOutsideDisconnectedStateDoesNothing)
{
    StartDisconnected();
    PassState(ConnectionState::Connected, L"Connected");
    SendEvent(HeadendSelect("b.example"));
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_NE(Module().SelectedHost(), L"b.example");
}

// Holds the worker thread inside ClientIfc::ProcessEvents (outside the module lock, in the
// verbose record of a notice) until released, and records the order in which the unknown
// event's record and the API calls happen.
class WorkerGate
{
public:
    // The callbacks are added in the body, when every member is constructed, because a record or a
    // call may arrive as soon as they are registered.
    explicit WorkerGate(VpnApiSim& sim) : m_sim(sim)
    {
        m_sink = CAppLog::AddSink([this](const LogRecord& r) { OnRecord(r); });
        m_observer = m_sim.AddObserver(
            [this](const ApiCall& call)
            {
                // Shares the mutex and the list with OnRecord, so log records and API calls end up
                // in one common order even when they come from different threads.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_order.push_back(call.name);
            });
    }
    // Releases first, so that a test that left early through a failed ASSERT does not keep the
    // worker waiting for its time limit. Both callbacks capture this and must be removed before
    // the members go.
    ~WorkerGate()
    {
        Release();
        m_sim.RemoveObserver(m_observer);
        CAppLog::RemoveSink(m_sink);
    }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    // Returns false if the worker has not arrived within five seconds. The predicate also covers a
    // worker that was held before this call.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_held; });
    }
    // The flag stays set, so a second call, as from the destructor, changes nothing, and a later
    // matching record passes without waiting. The same condition variable serves both directions,
    // hence notify_all.
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_order;
    }

private:
    // Runs on whichever thread logs. Only the record of the injected notice blocks that thread;
    // the other records pass straight through.
    void OnRecord(const LogRecord& r)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (r.message == kUnknownMessage)
        {
            m_order.push_back("unknown event");
        }
        // The text alone would not be enough: "gate" is also part of "gateway", which occurs in
        // the list's tooltip. Checking the function limits the hold to the notice callback.
        if (r.function == "ClientIfcImpl::NoticeCB" && r.message.find("gate") != std::string::npos)
        {
            m_held = true;
            m_cv.notify_all();
            // Gives up the mutex while waiting, so WaitHeld and Release can take it. The time
            // limit lets the worker go on even if no release comes.
            m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_released; });
        }
    }

    VpnApiSim& m_sim;
    int m_sink = 0;
    int m_observer = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_released = false;
    std::vector<std::string> m_order;
};

struct OrderCase
{
    const char* name;
    int state;
    // The exact content that WorkerGate::Order must have at the end, earliest entry first.
    std::vector<std::string> order;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class TileDisconnectOrder : public ModuleFixture, public ::testing::WithParamInterface<OrderCase>
{
};

// While connected the press queues its disconnect behind the work already waiting; while
// connecting it cancels at once.
TEST_P(TileDisconnectOrder, PressIsQueuedOrInline)
{
    // Holds the worker, queues a press and an unknown event behind it, and then compares the order
    // in which their effects appear. The unknown event serves as a marker for work that was
    // already waiting when the press was handled.
    const OrderCase& c = GetParam();
    StartDisconnected();
    Sim().InjectState(c.state, ConnectionSubState::None, L"Some state");
    Settle();
    TakeCalls();

    {
        // Created after the settle, so its list starts empty and the calls of the start-up do not
        // appear in it.
        WorkerGate gate(Sim());
        // A message type that shows nothing: only its verbose record matters here.
        Sim().InjectNotice(L"gate", 99, false);
        // The worker must be held before anything is queued. If it were running, it could finish
        // the press before the second event arrived, and the order would depend on timing.
        ASSERT_TRUE(gate.WaitHeld());
        // Queued while the worker is held: the press, then an event nobody registered.
        ASSERT_EQ(Module().EventNotification(ActionPress("").c_str()), 0);
        ASSERT_EQ(Module().EventNotification("<wdguiEvent id=\"nobody_OnPress\"/>"), 0);
        gate.Release();
        // The disconnect enters the queue only while the press is being handled, so one settle may
        // end before it has run.
        Settle();
        Settle();
        // Compares the whole list, so any further API call fails the test as well.
        EXPECT_EQ(gate.Order(), c.order);
    }
}

// While connected, the press only queues its disconnect; the unknown event is already next in
// line, so it is logged first. While connecting, the cancel is called during the press itself and
// therefore comes before the unknown event.
const OrderCase kOrderCases[] = {
    {"Connected1", ConnectionState::Connected, {"unknown event", "disconnect"}},
    {"Reconnecting2", ConnectionState::Reconnecting, {"unknown event", "disconnect"}},
    {"Paused6", ConnectionState::Paused, {"unknown event", "disconnect"}},
    {"Connecting8", ConnectionState::Connecting, {"cancel", "unknown event"}},
};

INSTANTIATE_TEST_SUITE_P(States, TileDisconnectOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& p)
                         { return std::string(p.param.name); });

// ---- validation -----------------------------------------------------------------------------

TEST_F(TileDispatch, UnknownHandlerIsLogged)
{
    // A well-formed event whose id has no handler passes validation and is logged as information,
    // with a different message from that of an invalid event.
    StartDisconnected();
    SendEvent("<wdguiEvent id=\"nobody_OnPress\"/>");
    EXPECT_TRUE(HasLog('I', kUnknownMessage));
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TileDispatch, InvalidEventsAreDropped)
{
    StartDisconnected();
    // In order: text that is not XML, a tag cut short, a wrong root element, a missing id, an
    // empty id, an empty text, and a NUL character reference in the id and in the value.
    const char* const texts[] = {
        "not xml at all",
        "<wdguiEvent id=\"simple_action_btn_OnPress\"",
        "<wdguiNotice id=\"simple_action_btn_OnPress\"/>",
        "<wdguiEvent/>",
        "<wdguiEvent id=\"\"><combobox id=\"simple_headend_combobox\" value=\"a\"/></wdguiEvent>",
        "",
        // Read as C strings these would connect (to "a.example").
        "<wdguiEvent id=\"simple_action_btn_OnPress&#0;anything\">"
        "<combobox id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>",
        "<wdguiEvent id=\"simple_action_btn_OnPress\">"
        "<combobox id=\"simple_headend_combobox\" value=\"a.example&#0;evil\"/></wdguiEvent>",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // The count is taken before each event, so every text must add exactly one record; a check
        // with HasLog alone would pass for all texts after the first.
        const int before = CountLog(kInvalidMessage);
        // The result is 0 even for an invalid event: the host learns nothing of the rejection from
        // it, and the log is the only sign.
        EXPECT_EQ(SendEvent(text), 0);
        EXPECT_EQ(CountLog(kInvalidMessage), before + 1);
    }
    EXPECT_TRUE(HasLog('I', kInvalidMessage));
    // An invalid event must be dropped before its handler is looked up; otherwise the
    // unknown-event message would appear too.
    EXPECT_EQ(CountLog(kUnknownMessage), 0);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TileDispatch, EventsNeedAnAttachedApi)
{
    // Registers without starting. The events are then passed to OnEventNotify directly, on the
    // test's thread, instead of through EventNotification.
    ASSERT_EQ(Register(), 0);
    // Not started: the API object does not exist yet.
    Module().OnEventNotify(ActionPress("a.example"));
    EXPECT_TRUE(HasLog('E', kNotAttachedMessage));
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(TakeCalls().empty());

    // Validation comes first.
    Module().OnEventNotify("<wdguiEvent/>");
    EXPECT_TRUE(HasLog('I', kInvalidMessage));
    // Still the one record of the first event: the invalid event was rejected before the check for
    // an attached API, so it added no second one.
    EXPECT_EQ(CountLog(kNotAttachedMessage), 1);
}
} // namespace

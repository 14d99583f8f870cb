// The module's lifecycle: the contract's order, every out-of-order call with its code and
// record, the tolerated cases (Unregister without Stop, destruction before Unregister),
// stopping with and without a tunnel, and the notice and popup helpers.
#include "tests/module/Gate.h"
#include "tests/support/ModuleFixture.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <future>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Steps are named as data so that a whole call sequence fits in one table row; Run turns each name
// into the actual call.
enum class Op
{
    Register,
    RegisterNullCallback,
    RegisterNullCommandLine,
    Start,
    Stop2,
    StopAndWait2,
    Unregister,
    Event,
    EventNull,
};

struct Step
{
    Op op;
    int32_t expected;
};

struct OrderCase
{
    const char* name;
    std::vector<Step> steps;
    // When message is null, neither field is looked at and only the return codes are checked.
    char level;          // importance of the record the last step must leave (0: none)
    const char* message; // its exact text
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c)
{
    return os << c.name;
}

class LifecycleOrderTest : public ModuleFixture, public ::testing::WithParamInterface<OrderCase>
{
protected:
    int32_t Run(Op op)
    {
        switch (op)
        {
        case Op::Register:
            return Register("");
        case Op::RegisterNullCallback:
            // The command line is valid here and the callback is valid in the next case, so each
            // refusal can be traced to the one null argument.
            return Module().Register("", HostContext, nullptr, nullptr);
        case Op::RegisterNullCommandLine:
            return Module().Register(nullptr, HostContext, &Host(), nullptr);
        case Op::Start:
            return Module().Start();
        case Op::Stop2:
            // Returns as soon as the stop is accepted or refused. The rows use it where a refusal
            // is expected, since no stop completion would follow.
            return Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION);
        case Op::StopAndWait2:
        {
            // The count is read before Stop because the worker thread may report completion before
            // Stop returns. Waiting for before + 1 also keeps the second stop of a row from being
            // satisfied by the first one's completion.
            const int before = Host().StopCompleteCount();
            const int32_t rc = Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION);
            EXPECT_TRUE(Host().WaitForStopComplete(before + 1, 5s));
            return rc;
        }
        case Op::Unregister:
            return Module().Unregister();
        case Op::Event:
            return Module().EventNotification("<wdguiEvent id=\"x\"/>");
        case Op::EventNull:
            return Module().EventNotification(nullptr);
        }
        // Reached only for a value outside the enum. No row expects a positive code, so it would
        // fail the step.
        return 1;
    }
};

TEST_P(LifecycleOrderTest, EachStepReturnsItsCode)
{
    const OrderCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i)
    {
        // The record must be absent until just before the last step; otherwise an earlier step
        // could have written it and the final check would prove nothing. For StartTwice this look
        // happens after the first Start and before the second.
        if (i + 1 == c.steps.size() && c.message)
        {
            ASSERT_FALSE(HasLog(c.level, c.message)) << "logged before the last step";
        }
        // A wrong code does not end the loop, so one run shows how the remaining steps behave.
        EXPECT_EQ(Run(c.steps[i].op), c.steps[i].expected) << "step " << i;
    }
    if (c.message)
    {
        EXPECT_TRUE(HasLog(c.level, c.message)) << c.message;
    }
    // Out-of-order calls never end a stop by themselves.
    for (const LogRecord& r : Logs())
    {
        EXPECT_NE(r.message, "Couldn't call OnStopComplete() because PresentationCB pointer was "
                             "NULL.");
    }
}

// Expected codes are written as plain numbers, which pins the values a host sees and not just the
// constant names. Some rows fix the order of checks: a null event gives -6 even before Register,
// where a valid one gives -10. In RegisterNullCallbackChangesNothing, Start still answers -8 after
// the refused call, and the next Register gives 0 instead of the -9 of a second registration.
const OrderCase kOrderCases[] = {
    {"NormalOrder",
     {{Op::Register, 0},
      {Op::Start, 0},
      {Op::Event, 0},
      {Op::StopAndWait2, 0},
      {Op::Unregister, 0}},
     0,
     nullptr},
    {"StartBeforeRegister", {{Op::Start, -8}}, LOG_ERROR, "Called before Register()."},
    {"StartTwice",
     {{Op::Register, 0}, {Op::Start, 0}, {Op::Start, -10}},
     LOG_ERROR,
     "Api is already attached.  Did you call Start() twice?"},
    {"StartAfterUnregister",
     {{Op::Register, 0}, {Op::Unregister, 0}, {Op::Start, -8}},
     LOG_ERROR,
     "Called before Register()."},
    {"StopBeforeRegister",
     {{Op::Stop2, -10}},
     LOG_WARNING,
     "Unexpected Stop() call (api not attached).  Was Start() called?"},
    {"StopBeforeStart",
     {{Op::Register, 0}, {Op::Stop2, -10}},
     LOG_WARNING,
     "Unexpected Stop() call (api not attached).  Was Start() called?"},
    {"StopAfterStopCompleted",
     {{Op::Register, 0}, {Op::Start, 0}, {Op::StopAndWait2, 0}, {Op::Stop2, -10}},
     LOG_WARNING,
     "Unexpected Stop() call (api not attached).  Was Start() called?"},
    {"RegisterTwice", {{Op::Register, 0}, {Op::Register, -9}}, 0, nullptr},
    {"RegisterNullCallbackChangesNothing",
     {{Op::RegisterNullCallback, -6}, {Op::Start, -8}, {Op::Register, 0}},
     0,
     nullptr},
    {"RegisterNullCommandLineChangesNothing",
     {{Op::RegisterNullCommandLine, -4}, {Op::Register, 0}},
     0,
     nullptr},
    {"RegisterAgainAfterUnregister",
     {{Op::Register, 0}, {Op::Unregister, 0}, {Op::Register, 0}},
     0,
     nullptr},
    {"UnregisterBeforeRegister",
     {{Op::Unregister, -10}},
     LOG_ERROR,
     "Unexpected Unregister() call."},
    {"UnregisterTwice",
     {{Op::Register, 0}, {Op::Unregister, 0}, {Op::Unregister, -10}},
     LOG_ERROR,
     "Unexpected Unregister() call."},
    {"EventBeforeRegister", {{Op::Event, -10}}, 0, nullptr},
    {"EventAfterUnregister",
     {{Op::Register, 0}, {Op::Unregister, 0}, {Op::Event, -10}},
     0,
     nullptr},
    {"EventNull", {{Op::Register, 0}, {Op::EventNull, -6}}, 0, nullptr},
    {"EventNullBeforeRegister", {{Op::EventNull, -6}}, 0, nullptr},
    {"StartAgainAfterCompletedStop",
     {{Op::Register, 0},
      {Op::Start, 0},
      {Op::StopAndWait2, 0},
      {Op::Start, 0},
      {Op::StopAndWait2, 0},
      {Op::Unregister, 0}},
     0,
     nullptr},
};

// The row name becomes the test name's suffix, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Order, LifecycleOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& p)
                         { return std::string(p.param.name); });

class LifecycleTest : public ModuleFixture
{
protected:
    // Starts the module and holds its worker thread inside the callback of the status
    // notice `text` (no module lock held there) until `gate` opens.
    void StartAndHoldWorker(Gate& gate, const std::wstring& text)
    {
        const std::string record =
            "Message type '2', Notice '" + std::string(text.begin(), text.end()) + "'";
        SetLogHook(
            [&gate, record](const LogRecord& r)
            {
                if (r.verbose && r.message == record)
                    gate.Arrive();
            });
        ASSERT_EQ(Start(), PRESENTATION_OK);
        Sim().InjectNotice(text, MessageType::Status, false);
        ASSERT_TRUE(gate.WaitArrived());
    }
};

TEST_F(LifecycleTest, FullRunSendsSetupOnTheStartingThreadAndStopCompleteOnTheWorker)
{
    ASSERT_EQ(Register(), PRESENTATION_OK);
    ASSERT_EQ(Module().Start(), PRESENTATION_OK);
    // The setup notice arrives during Start, on the thread that called it.
    const std::vector<std::thread::id> noticeThreads = Host().NoticeThreads();
    // Checked with ASSERT because the next line reads element 0.
    ASSERT_FALSE(noticeThreads.empty());
    EXPECT_EQ(noticeThreads[0], std::this_thread::get_id());
    const std::vector<NoticeView> notices = TakeNoticeViews();
    ASSERT_FALSE(notices.empty());
    EXPECT_TRUE(notices[0].Valid());
    EXPECT_EQ(notices[0].Type(), "setup");
    EXPECT_TRUE(Sim().IsAttached());

    StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    EXPECT_FALSE(Sim().IsAttached());
    EXPECT_EQ(Module().Unregister(), PRESENTATION_OK);
    // Counted after Unregister, so this also shows that an orderly Unregister does not report a
    // second completion.
    EXPECT_EQ(Host().StopCompleteCount(), 1);
    ASSERT_EQ(Host().StopCompleteThreads().size(), 1u);
    // The completion comes from a thread other than the one that called Stop, so a host must be
    // ready for it there.
    EXPECT_NE(Host().StopCompleteThreads()[0], std::this_thread::get_id());
    // The context value given to Register must come back unchanged with every callback the host
    // recorded.
    for (std::uintptr_t context : Host().Contexts())
    {
        EXPECT_EQ(context, HostContext);
    }
    // A run in the contract's order must not leave a single error record.
    for (const LogRecord& r : Logs())
    {
        EXPECT_NE(r.importance, LOG_ERROR) << r.function << ": " << r.message;
    }
}

TEST_F(LifecycleTest, AttachFailureIsLoggedAndStartGoesOn)
{
    Sim().SetAttachResult(false);
    // The failed attach is visible only in the log: Start still returns success to the host.
    EXPECT_EQ(Start(), PRESENTATION_OK);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Failed to attach VPN API."));
}

TEST_F(LifecycleTest, UnregisterWithoutStopForcesAStopWithoutStopComplete)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // The error code does not mean that nothing happened. The call still detaches the API and
    // drops the registration, as the checks below show.
    EXPECT_EQ(Module().Unregister(), PRESENTATION_WRONG_STATE);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unexpected Unregister() call (api is still attached). Did "
                                  "you forget to call Stop()?"));
    // The callback was forgotten first: the worker thread's Detach could not tell the host.
    EXPECT_TRUE(HasLog(LOG_ERROR, "Couldn't call OnStopComplete() because PresentationCB "
                                  "pointer was NULL."));
    // The count is zero although the module did stop: a host that skips Stop gets no completion
    // callback.
    EXPECT_EQ(Host().StopCompleteCount(), 0);
    EXPECT_FALSE(Sim().IsAttached());
    // Unregistered now: a new registration is accepted, a second Unregister is not.
    EXPECT_EQ(Module().Unregister(), PRESENTATION_WRONG_STATE);
    // A leftover registration would have made this call fail, as RegisterTwice shows.
    EXPECT_EQ(Register(), PRESENTATION_OK);
}

TEST_F(LifecycleTest, DestructionBeforeStopIsLoggedAndStopsTheModule)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // The module is destroyed while attached and registered, so its teardown has to do the stop by
    // itself before the object is gone.
    DestroyModule();
    EXPECT_TRUE(
        HasLog(LOG_ERROR, "Unexpected Quorlin destruction before module stopped and unregistered"));
    EXPECT_TRUE(
        HasLog(LOG_INFO, "Disposed C++ Plugin for interface 'com.tovrin.wendral.presentation'"));
    // Still registered: the forced stop reaches the host.
    EXPECT_EQ(Host().StopCompleteCount(), 1);
    EXPECT_FALSE(Sim().IsAttached());
}

TEST_F(LifecycleTest, ConstructionAndDisposalAreLogged)
{
    EXPECT_TRUE(HasLog(LOG_INFO, "Created C++ Plugin interface 'com.tovrin.wendral.presentation'"));
    ASSERT_EQ(Register(), PRESENTATION_OK);
    ASSERT_EQ(Module().Unregister(), PRESENTATION_OK);
    DestroyModule();
    EXPECT_TRUE(
        HasLog(LOG_INFO, "Disposed C++ Plugin for interface 'com.tovrin.wendral.presentation'"));
    // After a proper Unregister, destruction must not raise the complaint that the previous test
    // expects.
    EXPECT_FALSE(
        HasLog(LOG_ERROR, "Unexpected Quorlin destruction before module stopped and unregistered"));
    for (const LogRecord& r : Logs())
    {
        // rfind with position 0 can match only at the start, so this picks the records whose
        // function name begins with the class prefix.
        if (r.function.rfind("CVpnQuorlin::", 0) == 0)
        {
            EXPECT_EQ(r.source, "vpn/Quorlin/Quorlin") << r.message;
        }
    }
}

// Stop with reason 0 or 1 while a tunnel is up disconnects first (with that reason) and
// stops once the state says disconnected; reason 2 goes straight to the stop.
struct StopCase
{
    uint32_t reason;
    bool disconnects;
    // Not read when disconnects is false; the test returns before the comparison.
    int64_t disconnectReason;
};

class StopWhileConnectedTest : public ModuleFixture, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopWhileConnectedTest, DisconnectsFirstUnlessReasonTwo)
{
    const StopCase& c = GetParam();
    Sim().SetConnected(true);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // Calls made during Start are thrown away, so the list read below holds just what Stop caused.
    TakeCalls();

    ASSERT_EQ(Module().Stop(c.reason), PRESENTATION_OK);
    Settle();
    std::vector<int64_t> disconnects;
    // Other API calls are allowed and skipped. Every disconnect is collected, so a repeated one
    // would make the vector comparison below fail.
    for (const ApiCall& call : TakeCalls())
    {
        if (call.name != "disconnect")
            continue;
        ASSERT_EQ(call.args.size(), 1u);
        disconnects.push_back(std::get<int64_t>(call.args[0]));
    }

    // Reason 2 leaves the tunnel alone: the stop completes without any injected state, and no stop
    // request is left pending.
    if (!c.disconnects)
    {
        EXPECT_TRUE(Host().WaitForStopComplete(1, 5s));
        EXPECT_TRUE(disconnects.empty());
        EXPECT_FALSE(Module().StopRequested());
        return;
    }
    // Stop has already returned success, but the stop itself is still pending: the host has heard
    // nothing and waits for the tunnel to go down.
    EXPECT_TRUE(Module().StopRequested());
    EXPECT_EQ(Host().StopCompleteCount(), 0);
    EXPECT_EQ(disconnects, std::vector<int64_t>{c.disconnectReason});

    // The disconnected state ends the stop that was waiting for it.
    Sim().SetConnected(false);
    // The connected flag is cleared before the report is injected, so the two agree when the
    // worker handles it.
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Settle();
    EXPECT_TRUE(Host().WaitForStopComplete(1, 5s));
    EXPECT_FALSE(Module().StopRequested());
    EXPECT_EQ(Host().StopCompleteCount(), 1);
}

// The reason given to Stop is handed on unchanged as the disconnect argument: 0 gives 0 and 1
// gives 1.
INSTANTIATE_TEST_SUITE_P(Reasons, StopWhileConnectedTest,
                         ::testing::Values(StopCase{0, true, 0}, StopCase{1, true, 1},
                                           StopCase{2, false, 0}));

TEST_F(LifecycleTest, StopWithoutTunnelStopsAtOnceWhateverTheReason)
{
    // The second round starts the same module again without an Unregister in between, so it also
    // covers a restart after a completed stop.
    for (uint32_t reason : {0u, 1u})
    {
        ASSERT_EQ(Start(), PRESENTATION_OK);
        StopAndWait(reason);
        EXPECT_FALSE(Module().StopRequested());
    }
    for (const ApiCall& call : TakeCalls())
    {
        EXPECT_NE(call.name, "disconnect");
    }
    // One completion per round, with no state report needed to trigger it.
    EXPECT_EQ(Host().StopCompleteCount(), 2);
}

TEST_F(LifecycleTest, StartRightAfterStopCompleteRestartsTheSameWorker)
{
    // OnStopComplete comes a moment before the worker thread ends; a Start at once must
    // not find the thread object still busy.
    ASSERT_EQ(Register(), PRESENTATION_OK);
    // The overlap between the ending thread and the new Start depends on timing, so one round
    // could pass by luck; twenty make a missed wait likely to show.
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_EQ(Module().Start(), PRESENTATION_OK) << "round " << round;
        StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    }
    EXPECT_EQ(Host().StopCompleteCount(), 20);
    EXPECT_FALSE(HasLog(LOG_ERROR, "Failed to start event queue processor."));
}

TEST_F(LifecycleTest, EventsReachTheWorkerThreadInOrder)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // Not a valid event: the dispatcher logs it, which shows that it was handled.
    for (int i = 0; i < 3; ++i)
    {
        // Success here means only that the event was queued. That it is not valid XML is found
        // later, on the worker thread, and never reaches the caller.
        ASSERT_EQ(Module().EventNotification("not xml"), PRESENTATION_OK);
    }
    Settle();
    EXPECT_EQ(CountLog("VPN Quorlin could not validate an incoming event notification."), 3);
}

TEST_F(LifecycleTest, ItemsQueuedBehindTheStopAreDiscarded)
{
    Gate gate;
    // Hold the worker thread inside a callback (no module lock held there) ...
    StartAndHoldWorker(gate, L"hold");
    if (HasFatalFailure())
        return;
    // ... while the stop and then an event are queued behind it.
    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    ASSERT_EQ(Module().EventNotification("not xml"), PRESENTATION_OK);
    gate.Open();
    ASSERT_TRUE(Host().WaitForStopComplete(1, 5s));
    EXPECT_EQ(CountLog("VPN Quorlin could not validate an incoming event notification."), 0);
}

TEST_F(LifecycleTest, EventAvailableDuringAHandlerThatHoldsTheModuleLockOnlyQueues)
{
    // OnStopComplete is called from Detach with the module lock held, on the worker thread.
    std::future_status status = std::future_status::deferred;
    // The signal has to come from a second thread, since the worker is busy inside this callback.
    // If HandleEventAvailable needed the module lock, it could not finish while the callback runs
    // and the wait would time out.
    Host().SetStopCompleteHook(
        [this, &status]
        {
            auto signal =
                std::async(std::launch::async, [this] { Module().HandleEventAvailable(); });
            status = signal.wait_for(5s);
        });
    ASSERT_EQ(Start(), PRESENTATION_OK);
    StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    // The status starts as deferred, so the test also fails if the hook was never called.
    EXPECT_EQ(status, std::future_status::ready);
}

TEST_F(LifecycleTest, EventAvailableFromAnotherThreadWhileTheWorkerIsInACallback)
{
    Gate gate;
    StartAndHoldWorker(gate, L"first");
    if (HasFatalFailure())
        return;
    // The simulator signals EventAvailable on the injecting thread; it must not wait for
    // the busy worker thread.
    auto inject = std::async(std::launch::async,
                             [this] { Sim().InjectNotice(L"second", MessageType::Status, false); });
    EXPECT_EQ(inject.wait_for(5s), std::future_status::ready);
    gate.Open();
    Settle();
    std::vector<std::string> order;
    for (const LogRecord& r : Logs())
        if (r.verbose)
            order.push_back(r.message);
    EXPECT_EQ(order, (std::vector<std::string>{"Message type '2', Notice 'first'",
                                               "Message type '2', Notice 'second'"}));
}

TEST_F(LifecycleTest, NoticesAfterUnregisterAreDropped)
{
    ASSERT_EQ(Register(), PRESENTATION_OK);
    ASSERT_EQ(Module().Unregister(), PRESENTATION_OK);
    XmlUINotice notice(NoticeType::Update);
    // The notice is sent from inside the module, past the public calls, because the path of
    // interest is the one that finds no callback to deliver to.
    CVpnQuorlinTestAccess::SendXmlNotice(Module(), notice);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_TRUE(HasLog(LOG_INFO, "VPN QUORLIN has NULL presentation pointer."));
}

TEST_F(LifecycleTest, ClosingAPopupThatIsNotOpenSendsNothing)
{
    ASSERT_EQ(Register(), PRESENTATION_OK);
    CVpnQuorlinTestAccess::ClosePopup(Module(), "nowhere", false);
    // With false as the last argument an unknown ID is passed over silently; with true it leaves
    // the warning. Counting exactly one after both calls ties the record to the second.
    EXPECT_FALSE(HasLog(LOG_WARNING, "No popup found of the given ID"));
    CVpnQuorlinTestAccess::ClosePopup(Module(), "nowhere", true);
    EXPECT_EQ(CountLog("No popup found of the given ID"), 1);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(LifecycleTest, InitiateStopProcessRefusesWithoutThreadOrApi)
{
    // The two refusals come from different checks. Before Register there is no queue processor.
    // After Register there is one, so the call gets further and stops at the missing API
    // attachment. Both give the same code, so only the log text tells them apart.
    EXPECT_EQ(CVpnQuorlinTestAccess::InitiateStopProcess(Module()), PRESENTATION_WRONG_STATE);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Tried to stop event queue processor when it is NULL."));
    ASSERT_EQ(Register(), PRESENTATION_OK);
    EXPECT_EQ(CVpnQuorlinTestAccess::InitiateStopProcess(Module()), PRESENTATION_WRONG_STATE);
    EXPECT_TRUE(HasLog(LOG_ERROR, "Tried to stop event queue processor when api is not attached."));
}
} // namespace

namespace
{
// A stop that ends without a disconnect report (a second Stop(2) while Stop(0) waits, or
// the start-before-logon module stepping aside) leaves no stop waiting: the next run on
// the same registration keeps showing the state and is stopped only by its own Stop.
struct StepAsideCase
{
    const char* name;
    const char* commandLine;
    // When false, the command line alone has to make the first stop complete without a disconnect
    // report.
    bool secondStop; // Stop(2) right after Stop(0)
};

std::ostream& operator<<(std::ostream& os, const StepAsideCase& c)
{
    return os << c.name;
}

class StopWithoutDisconnectReportTest : public ModuleFixture,
                                        public ::testing::WithParamInterface<StepAsideCase>
{
};

TEST_P(StopWithoutDisconnectReportTest, NextStartIsNotStoppedByItsFirstDisconnect)
{
    const StepAsideCase& c = GetParam();
    Sim().SetConnected(true);
    Sim().SetOperatingModes(0x100);
    ASSERT_EQ(Register(c.commandLine), PRESENTATION_OK);
    // The first run starts with the tunnel up and reports it, so the Stop below takes the path
    // that would normally wait for a disconnect.
    ASSERT_EQ(Start(), PRESENTATION_OK);
    Sim().InjectState(1, 0, L"Connected");
    Settle();

    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_DISCONNECT), PRESENTATION_OK);
    if (c.secondStop)
    {
        ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    }
    // No disconnected state has been injected so far, so this completion must come from the second
    // Stop or from the module stepping aside.
    ASSERT_TRUE(Host().WaitForStopComplete(1, 5s));
    // This is the state that matters for the next run: a request still set here would turn that
    // run's first disconnect report into a stop.
    EXPECT_FALSE(Module().StopRequested());

    Sim().SetConnected(false);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    // The notices sent by Start are dropped, so what is found below must come from the injected
    // report.
    TakeNotices();
    Sim().InjectState(4, 0, L"Disconnected");
    Settle();
    EXPECT_TRUE(Sim().IsAttached()) << "the first disconnect report stopped the module";
    EXPECT_FALSE(TakeNotices().empty());
    Sim().InjectState(1, 0, L"Connected");
    Settle();
    EXPECT_FALSE(TakeNotices().empty()) << "later reports are dropped";
    // The one completion belongs to the first run; the second run is still going.
    EXPECT_EQ(Host().StopCompleteCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, StopWithoutDisconnectReportTest,
                         ::testing::Values(StepAsideCase{"SecondStopKeepsConnection", "", true},
                                           StepAsideCase{"StartBeforeLogonStepsAside", "-sbl",
                                                         false}),
                         [](const ::testing::TestParamInfo<StepAsideCase>& p)
                         { return std::string(p.param.name); });

class ReRegistrationTest : public ModuleFixture
{
protected:
    // Register, Start, stop and Unregister one full registration.
    void RunOnce(const std::string& commandLine)
    {
        // An ASSERT in a helper leaves only the helper. The calling test continues after a failure
        // here, so its later checks may then fail as a consequence.
        ASSERT_EQ(Register(commandLine), PRESENTATION_OK);
        ASSERT_EQ(Start(), PRESENTATION_OK);
        StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
        ASSERT_EQ(Module().Unregister(), PRESENTATION_OK);
    }
};

TEST_F(ReRegistrationTest, EachRegistrationTakesOnlyItsOwnCommandLine)
{
    // This first registration sets every option that the checks below expect to find cleared.
    RunOnce("-sbl -autolaunched -connect c.example -connectparam +x");
    ASSERT_EQ(Module().Register("", HostContext, &Host(), nullptr), PRESENTATION_OK);
    EXPECT_FALSE(Module().StartBeforeLogon());
    EXPECT_FALSE(Module().AutoLaunched());
    EXPECT_EQ(Module().PendingConnectHost(), L"");
    EXPECT_EQ(Module().ConnectParam(), L"");

    // The first run attached too. Without dropping its calls, the count of one attach below could
    // not hold.
    TakeCalls();
    ASSERT_EQ(Module().Start(), PRESENTATION_OK);
    Sim().InjectState(4, 0, L"Disconnected");
    // A disconnected state followed by the service becoming ready is the moment at which a
    // remembered host would be used for a connect.
    Sim().InjectServiceReady();
    Settle();
    const std::vector<ApiCall> calls = TakeCalls();
    const std::vector<ApiCall> attaches = CallsNamed(calls, "attach");
    // The arguments are read by position, so exactly one attach must be there first.
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(attaches[0].args[0]), 0) << "attached as the logon kind";
    EXPECT_EQ(std::get<bool>(attaches[0].args[2]), false);
    EXPECT_TRUE(CallsNamed(calls, "connect").empty()) << "connected to the old -connect host";
    StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
}

TEST_F(ReRegistrationTest, UnregisterDiscardsWhatWasQueuedAfterTheStop)
{
    ASSERT_EQ(Register(), PRESENTATION_OK);
    ASSERT_EQ(Start(), PRESENTATION_OK);
    StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    // Stopped but registered: the event is taken and queued.
    ASSERT_EQ(Module().EventNotification("not xml"), PRESENTATION_OK);
    // The event was accepted after the stop, when no worker was there to take it. Unregister has
    // to empty the queue, or the next registration would handle an event that its host never sent.
    ASSERT_EQ(Module().Unregister(), PRESENTATION_OK);

    ASSERT_EQ(Module().Register("", HostContext, &Host(), nullptr), PRESENTATION_OK);
    ASSERT_EQ(Module().Start(), PRESENTATION_OK);
    Settle();
    // The restarted worker would have logged the leftover event as invalid.
    EXPECT_EQ(CountLog("VPN Quorlin could not validate an incoming event notification."), 0);
}

TEST_F(ReRegistrationTest, AnEventQueuedWhileStoppedRunsAfterTheNextStartOfTheSameRegistration)
{
    // The same registration goes on: what its host handed over between the stop and the
    // next Start is handled once that Start has sent the setup page.
    StartDisconnected();
    // The run ends in the disconnected state, which the module keeps; the queued press below
    // relies on it.
    StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    // The press carries the host in its combobox element, so the connect does not depend on
    // anything chosen in the earlier run.
    const std::string press = "<wdguiEvent id=\"simple_action_btn_OnPress\"><combobox "
                              "id=\"simple_headend_combobox\" value=\"a.example\"/></wdguiEvent>";
    ASSERT_EQ(Module().EventNotification(press.c_str()), PRESENTATION_OK);
    // Calls and notices of the first run are dropped, so the positions checked below count from
    // the second Start.
    TakeCalls();
    TakeNotices();
    ASSERT_EQ(Module().Start(), PRESENTATION_OK);
    Settle();
    // The press acts on the state the previous run last reported (disconnected): it
    // connects before any report of the new run, after the setup page.
    const std::vector<ApiCall> connects = CallsNamed(TakeCalls(), "connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(std::get<std::string>(connects[0].args[0]), "a.example");
    const std::vector<NoticeView> notices = TakeNoticeViews();
    // Two notices are the minimum because both positions are read. The setup page comes first
    // since Start sends it before the worker gets to the queued press, whose connect then shows
    // the Transition state.
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[0].Type(), "setup");
    EXPECT_EQ(notices[1].RootAttr("state"), "Transition");
}
} // namespace

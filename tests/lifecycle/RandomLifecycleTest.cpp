// Random orders of the contract's calls on both interfaces: Register, Start, Stop (waiting
// for its completion or not), Unregister, EventNotification, disposal and a new plug-in,
// with the identity queries and the text protection in between. Each sequence comes from
// a seed, so a failure is reproduced by its seed alone; the trace of the calls is part of
// every failure message.
//
// Every answer is checked against a model of the plug-in's state (the contract's codes:
// -9 registered twice, -8 Start before Register, -10 out of order, -6 missing argument or
// no data protection, -4 null command line, -3 buffer too small). Where the host does not
// wait for a stop to complete, the worker thread races the next call; the model then
// accepts either answer and follows the one given. At the end the host must have received
// exactly one OnStopComplete for every stop that completed while it was registered, and
// nothing after it unregistered. A watchdog ends the process if a sequence hangs; leaks are
// found by the sanitizer builds at exit.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "tests/support/PromptBuilders.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::chrono::seconds kWait{10};
constexpr std::chrono::minutes kWatchdog{3};
constexpr int kSteps = 48;
constexpr int kSeeds = 24;
constexpr std::uintptr_t kHostContext = 0x1234u;

// The host's side, for either interface: counts notices and stop completions. Any thread.
class Recorder
{
public:
    void Notice(std::uintptr_t context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_notices;
        m_wrongContext = m_wrongContext || context != kHostContext;
    }
    void StopComplete(std::uintptr_t context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stops;
        m_wrongContext = m_wrongContext || context != kHostContext;
        m_changed.notify_all();
    }
    std::size_t Notices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    int Stops() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stops;
    }
    bool WaitForStops(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_stops >= count; });
    }
    bool WrongContext() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_wrongContext;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_notices = 0;
    int m_stops = 0;
    bool m_wrongContext = false;
};

// One plug-in at a time through one interface; Create makes the next one.
class Driver
{
public:
    virtual ~Driver() = default;
    virtual void Create() = 0;
    virtual bool Dispose() = 0;
    virtual std::int32_t Register(const char* line, bool withCallbacks) = 0;
    virtual std::int32_t Start() = 0;
    virtual std::int32_t Stop(std::uint32_t reason) = 0;
    virtual std::int32_t Unregister() = 0;
    virtual std::int32_t Event(const char* xml) = 0;
    virtual bool Supports(const char* name, std::uint32_t version) = 0;
    virtual std::int32_t Identity(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t Version(char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t Encrypt(const char* text, char* buffer, std::uint32_t* size) = 0;
    virtual std::int32_t Decrypt(const char* hex, char* buffer, std::uint32_t* size) = 0;
    // The answer to a Register without host callbacks while (not) registered.
    virtual std::int32_t NoCallbackCode(bool registered) const = 0;
    // The highest Stop reason the interface is given (the C table refuses 3).
    virtual std::uint32_t MaxReason() const = 0;
    Recorder& Host() { return m_host; }

protected:
    Recorder m_host;
};

// The object interface: CreatePlugin and the plug-in's virtual operations.
class ObjectDriver final : public Driver, private IPresentationCB
{
public:
    ~ObjectDriver() override { Dispose(); }
    void Create() override
    {
        Plugin* plugin = CreatePlugin("com.tovrin.wendral.presentation");
        ASSERT_NE(plugin, nullptr);
        m_plugin = static_cast<IPresentationPlugin*>(plugin);
        ASSERT_TRUE(m_plugin->SupportsInterface("com.tovrin.wendral.presentation", 1));
    }
    bool Dispose() override
    {
        IPresentationPlugin* plugin = m_plugin;
        m_plugin = nullptr;
        return plugin ? DisposePlugin(plugin) : true;
    }
    std::int32_t Register(const char* line, bool withCallbacks) override
    {
        return m_plugin->Register(line, kHostContext, withCallbacks ? this : nullptr, nullptr);
    }
    std::int32_t Start() override { return m_plugin->Start(); }
    std::int32_t Stop(std::uint32_t reason) override { return m_plugin->Stop(reason); }
    std::int32_t Unregister() override { return m_plugin->Unregister(); }
    std::int32_t Event(const char* xml) override { return m_plugin->EventNotification(xml); }
    bool Supports(const char* name, std::uint32_t version) override
    {
        return m_plugin->SupportsInterface(name, version);
    }
    std::int32_t Identity(char* buffer, std::uint32_t* size) override
    {
        return m_plugin->GetIdentity(buffer, size);
    }
    std::int32_t Version(char* buffer, std::uint32_t* size) override
    {
        return m_plugin->GetDisplayVersion(buffer, size);
    }
    std::int32_t Encrypt(const char* text, char* buffer, std::uint32_t* size) override
    {
        return m_plugin->Encrypt(text, static_cast<std::uint32_t>(std::strlen(text)), buffer, size);
    }
    std::int32_t Decrypt(const char* hex, char* buffer, std::uint32_t* size) override
    {
        return m_plugin->Decrypt(hex, static_cast<std::uint32_t>(std::strlen(hex)), buffer, size);
    }
    std::int32_t NoCallbackCode(bool registered) const override
    {
        return registered ? PRESENTATION_ALREADY_REGISTERED : PRESENTATION_MISSING_ARGUMENT;
    }
    std::uint32_t MaxReason() const override { return 2; }

private:
    void OnNotice(std::uintptr_t context, const char*) override { m_host.Notice(context); }
    void OnStopComplete(std::uintptr_t context) override { m_host.StopComplete(context); }

    IPresentationPlugin* m_plugin = nullptr;
};

// The C interface: CreateCbasedPlugin and the table's functions, with C host callbacks.
class TableDriver final : public Driver
{
public:
    ~TableDriver() override { Dispose(); }
    void Create() override
    {
        m_table = CreateCbasedPlugin("c_com.tovrin.wendral.presentation");
        ASSERT_NE(m_table, nullptr);
        ASSERT_TRUE(
            m_table->SupportsInterface(m_table->handle, "c_com.tovrin.wendral.presentation", 1));
    }
    bool Dispose() override
    {
        PresentationPluginCTable* table = m_table;
        m_table = nullptr;
        return table ? DisposeCbasedPlugin(table) : true;
    }
    std::int32_t Register(const char* line, bool withCallbacks) override
    {
        return m_table->Register(m_table->handle, line, kHostContext,
                                 withCallbacks ? &m_callbacks : nullptr, &m_translator);
    }
    std::int32_t Start() override { return m_table->Start(m_table->handle); }
    std::int32_t Stop(std::uint32_t reason) override
    {
        return m_table->Stop(m_table->handle, reason);
    }
    std::int32_t Unregister() override { return m_table->Unregister(m_table->handle); }
    std::int32_t Event(const char* xml) override
    {
        return m_table->EventNotification(m_table->handle, xml);
    }
    bool Supports(const char* name, std::uint32_t version) override
    {
        return m_table->SupportsInterface(m_table->handle, name, version);
    }
    std::int32_t Identity(char* buffer, std::uint32_t* size) override
    {
        return m_table->GetIdentity(m_table->handle, buffer, size);
    }
    std::int32_t Version(char* buffer, std::uint32_t* size) override
    {
        return m_table->GetDisplayVersion(m_table->handle, buffer, size);
    }
    std::int32_t Encrypt(const char* text, char* buffer, std::uint32_t* size) override
    {
        return m_table->Encrypt(m_table->handle, text,
                                static_cast<std::uint32_t>(std::strlen(text)), buffer, size);
    }
    std::int32_t Decrypt(const char* hex, char* buffer, std::uint32_t* size) override
    {
        return m_table->Decrypt(m_table->handle, hex, static_cast<std::uint32_t>(std::strlen(hex)),
                                buffer, size);
    }
    std::int32_t NoCallbackCode(bool) const override { return PRESENTATION_MISSING_ARGUMENT; }
    std::uint32_t MaxReason() const override { return 3; }

private:
    static void OnNotice(void* context, std::uintptr_t hostContext, const char*)
    {
        static_cast<Recorder*>(context)->Notice(hostContext);
    }
    static void OnStopComplete(void* context, std::uintptr_t hostContext)
    {
        static_cast<Recorder*>(context)->StopComplete(hostContext);
    }
    static std::int32_t Translate(void*, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }

    PresentationPluginCTable* m_table = nullptr;
    HostPresentationCallbacks m_callbacks{&m_host, &TableDriver::OnNotice,
                                          &TableDriver::OnStopComplete};
    HostTranslatorCallbacks m_translator{nullptr, &TableDriver::Translate, &TableDriver::Translate};
};

// What the host knows of the plug-in.
struct Model
{
    bool registered = false;
    bool attached = false;    // started, and the stop (if any) not yet complete
    bool stopPending = false; // a stop was asked for and the host did not wait for it
    bool protection = false;  // a Start succeeded: Encrypt and Decrypt work
    int completions = 0;      // OnStopComplete calls the host must have had
};

enum class Op
{
    Register,
    RegisterWithoutCallbacks,
    RegisterWithoutCommandLine,
    Start,
    Stop,
    StopWithoutWaiting,
    Unregister,
    Event,
    NullEvent,
    Dispose,
    Identity,
    Protect,
    Inject,
    Settle,
};

// Weighted: the calls that move the lifecycle come often, the queries now and then.
constexpr Op kOps[] = {Op::Register,
                       Op::Register,
                       Op::Register,
                       Op::RegisterWithoutCallbacks,
                       Op::RegisterWithoutCommandLine,
                       Op::Start,
                       Op::Start,
                       Op::Start,
                       Op::Stop,
                       Op::Stop,
                       Op::StopWithoutWaiting,
                       Op::StopWithoutWaiting,
                       Op::Unregister,
                       Op::Unregister,
                       Op::Event,
                       Op::Event,
                       Op::Event,
                       Op::NullEvent,
                       Op::Dispose,
                       Op::Identity,
                       Op::Protect,
                       Op::Inject,
                       Op::Settle};

std::vector<std::optional<PreferenceDesc>> Preferences()
{
    return {prompt_builders::Preference(7, L"AutoConnect", L"Connect on start",
                                        PromptEntryType::Checkbox, L"true")};
}

const char* const kEvents[] = {
    "<wdguiEvent id=\"AutoConnect_OnPress\"><checkbox id=\"AutoConnect\" "
    "checked=\"false\"/></wdguiEvent>",
    "<wdguiEvent id=\"simple_action_btn_OnPress\"><combobox id=\"simple_headend_combobox\" "
    "value=\"a.example\"/></wdguiEvent>",
    "<wdguiEvent id=\"simple_headend_combobox_OnSelect\"><combobox "
    "id=\"simple_headend_combobox\" value=\"b.example\"/></wdguiEvent>",
    "<wdguiEvent id=\"stat_export_btn_OnPress\"/>",
    "<wdguiEvent id=\"nobody_OnPress\"/>",
    "<wdguiEvent id=\"\"/>",
    "not a document",
};

const char* const kCommandLines[] = {"", "-connect a.example", "-sbl", "-autolaunched -nic",
                                     "-connectparam x -lockprofile"};

const char* OpName(Op op)
{
    switch (op)
    {
    case Op::Register:
        return "Register";
    case Op::RegisterWithoutCallbacks:
        return "Register(no callbacks)";
    case Op::RegisterWithoutCommandLine:
        return "Register(no command line)";
    case Op::Start:
        return "Start";
    case Op::Stop:
        return "Stop+wait";
    case Op::StopWithoutWaiting:
        return "Stop";
    case Op::Unregister:
        return "Unregister";
    case Op::Event:
        return "EventNotification";
    case Op::NullEvent:
        return "EventNotification(null)";
    case Op::Dispose:
        return "Dispose+Create";
    case Op::Identity:
        return "identity";
    case Op::Protect:
        return "Encrypt/Decrypt";
    case Op::Inject:
        return "inject";
    case Op::Settle:
        return "settle";
    }
    return "?";
}

struct LifecycleCase
{
    bool table; // the C interface
    unsigned seed;
};

std::string CaseName(const ::testing::TestParamInfo<LifecycleCase>& info)
{
    return std::string(info.param.table ? "C" : "Object") + "Seed" +
           std::to_string(info.param.seed);
}

class RandomLifecycleTest : public ::testing::TestWithParam<LifecycleCase>
{
protected:
    void SetUp() override
    {
        VpnApiSim::Instance().Reset();
        // A preference set: state reports and preference events then rebuild the page.
        VpnApiSim::Instance().SetPreferences(Preferences());
        CAppLog::SetStderrEnabled(false);
        CAppLog::SetVerbose(true);
        if (GetParam().table)
            m_driver = std::make_unique<TableDriver>();
        else
            m_driver = std::make_unique<ObjectDriver>();
        m_driver->Create();
    }
    void TearDown() override
    {
        m_driver.reset();
        CAppLog::SetVerbose(false);
        CAppLog::SetStderrEnabled(true);
        VpnApiSim::Instance().Reset();
    }

    // Checks `code` against the answers the model allows.
    void Expect(std::int32_t code, std::initializer_list<std::int32_t> allowed)
    {
        for (const std::int32_t a : allowed)
            if (a == code)
                return;
        std::ostringstream text;
        for (const std::int32_t a : allowed)
            text << a << " ";
        ADD_FAILURE() << "answer " << code << ", allowed: " << text.str();
    }

    // Waits (bounded) for the completion of a stop that was asked for.
    void WaitForCompletion()
    {
        EXPECT_TRUE(m_driver->Host().WaitForStops(m_model.completions + 1)) << "no OnStopComplete";
        ++m_model.completions;
        m_model.attached = false;
        m_model.stopPending = false;
    }

    void Step(Op op, std::mt19937& random);

    std::unique_ptr<Driver> m_driver;
    Model m_model;
    std::size_t m_quietNotices = 0; // the notice count while the host is not registered
};

void RandomLifecycleTest::Step(Op op, std::mt19937& random)
{
    Driver& d = *m_driver;
    Model& m = m_model;
    switch (op)
    {
    case Op::Register:
    {
        const std::int32_t rc = d.Register(kCommandLines[random() % 5], true);
        if (m.registered)
            Expect(rc, {PRESENTATION_ALREADY_REGISTERED});
        else
            Expect(rc, {PRESENTATION_OK});
        m.registered = m.registered || rc == PRESENTATION_OK;
        break;
    }
    case Op::RegisterWithoutCallbacks:
        Expect(d.Register("", false), {d.NoCallbackCode(m.registered)});
        break;
    case Op::RegisterWithoutCommandLine:
        Expect(d.Register(nullptr, true),
               {m.registered ? PRESENTATION_ALREADY_REGISTERED : PRESENTATION_NULL_POINTER});
        break;
    case Op::Start:
    {
        const std::int32_t rc = d.Start();
        if (!m.registered)
        {
            Expect(rc, {PRESENTATION_NOT_REGISTERED});
        }
        else if (!m.attached)
        {
            Expect(rc, {PRESENTATION_OK});
        }
        else if (!m.stopPending)
        {
            Expect(rc, {PRESENTATION_WRONG_STATE});
        }
        else
        {
            // Started again only once the stop had completed.
            Expect(rc, {PRESENTATION_WRONG_STATE, PRESENTATION_OK});
            if (rc == PRESENTATION_OK)
            {
                ++m.completions;
                m.stopPending = false;
            }
        }
        if (rc == PRESENTATION_OK)
        {
            m.attached = true;
            m.protection = true;
        }
        break;
    }
    case Op::Stop:
    case Op::StopWithoutWaiting:
    {
        const std::uint32_t reason = random() % (d.MaxReason() + 1);
        const std::int32_t rc = d.Stop(reason);
        if (reason > 2 || !m.attached)
        {
            Expect(rc, {PRESENTATION_WRONG_STATE});
            break;
        }
        if (m.stopPending)
        {
            // The first stop may have completed meanwhile.
            Expect(rc, {PRESENTATION_OK, PRESENTATION_WRONG_STATE});
            if (rc == PRESENTATION_WRONG_STATE)
            {
                WaitForCompletion();
                break;
            }
        }
        else
        {
            Expect(rc, {PRESENTATION_OK});
        }
        m.stopPending = true;
        if (op == Op::Stop)
            WaitForCompletion();
        break;
    }
    case Op::Unregister:
    {
        const std::int32_t rc = d.Unregister();
        if (!m.registered)
        {
            Expect(rc, {PRESENTATION_WRONG_STATE});
        }
        else if (!m.attached)
        {
            Expect(rc, {PRESENTATION_OK});
        }
        else if (!m.stopPending)
        {
            // Without a stop: the plug-in stops itself and tells the host nothing.
            Expect(rc, {PRESENTATION_WRONG_STATE});
        }
        else
        {
            // 0 when the stop completed before (and was reported), -10 when Unregister came
            // first (and the completion is not reported).
            Expect(rc, {PRESENTATION_OK, PRESENTATION_WRONG_STATE});
            if (rc == PRESENTATION_OK)
            {
                EXPECT_TRUE(d.Host().WaitForStops(++m.completions));
            }
        }
        m.registered = false;
        m.attached = false;
        m.stopPending = false;
        m_quietNotices = d.Host().Notices();
        break;
    }
    case Op::Event:
        Expect(d.Event(kEvents[random() % (sizeof(kEvents) / sizeof(kEvents[0]))]),
               {m.registered ? PRESENTATION_OK : PRESENTATION_WRONG_STATE});
        break;
    case Op::NullEvent:
        Expect(d.Event(nullptr), {PRESENTATION_MISSING_ARGUMENT});
        break;
    case Op::Dispose:
        // A plug-in that is still attached stops itself and reports it, the host being
        // registered still.
        EXPECT_TRUE(d.Dispose());
        {
            const int completions = m.completions + (m.attached ? 1 : 0);
            m = Model{};
            m.completions = completions;
        }
        m_quietNotices = d.Host().Notices();
        d.Create();
        break;
    case Op::Identity:
    {
        char buffer[64] = {};
        std::uint32_t size = sizeof(buffer);
        Expect(d.Identity(buffer, &size), {PRESENTATION_OK});
        EXPECT_STREQ(buffer, "com.tovrin.wendral.presentation.vpn");
        size = 0;
        Expect(d.Version(nullptr, &size), {PRESENTATION_BUFFER_TOO_SMALL});
        EXPECT_EQ(size, 11u);
        EXPECT_TRUE(d.Supports("c_com.tovrin.wendral.presentation", 1));
        EXPECT_FALSE(d.Supports("com.tovrin.wendral.presentation", 2));
        break;
    }
    case Op::Protect:
    {
        std::uint32_t size = 0;
        const std::int32_t rc = d.Encrypt("hunter2", nullptr, &size);
        if (!m.protection)
        {
            Expect(rc, {PRESENTATION_MISSING_ARGUMENT});
            break;
        }
        Expect(rc, {PRESENTATION_BUFFER_TOO_SMALL});
        std::string hex(size, '\0');
        Expect(d.Encrypt("hunter2", &hex[0], &size), {PRESENTATION_OK});
        hex.resize(std::strlen(hex.c_str()));
        std::uint32_t clearSize = 0;
        Expect(d.Decrypt(hex.c_str(), nullptr, &clearSize), {PRESENTATION_BUFFER_TOO_SMALL});
        std::string clear(clearSize, '\0');
        Expect(d.Decrypt(hex.c_str(), &clear[0], &clearSize), {PRESENTATION_OK});
        EXPECT_STREQ(clear.c_str(), "hunter2");
        break;
    }
    case Op::Inject:
        // Callbacks for the worker thread (or, without a client, for the next attach).
        VpnApiSim::Instance().InjectState(random() % 2 ? ConnectionState::Disconnected
                                                       : ConnectionState::Connecting,
                                          ConnectionSubState::None, L"State");
        VpnApiSim::Instance().InjectBanner(L"Welcome");
        break;
    case Op::Settle:
        if (VpnApiSim::Instance().IsAttached())
            VpnApiSim::Instance().Barrier(kWait);
        break;
    }
    if (!m.registered)
    {
        EXPECT_EQ(d.Host().Notices(), m_quietNotices) << "a notice after Unregister";
    }
}

TEST_P(RandomLifecycleTest, EveryAnswerIsTheContractsAndEveryStopIsReportedOnce)
{
    Watchdog watchdog(kWatchdog, "lifecycle sequence");
    std::mt19937 random(GetParam().seed);
    std::string trace;
    for (int i = 0; i < kSteps && !HasFatalFailure(); ++i)
    {
        const Op op = kOps[random() % (sizeof(kOps) / sizeof(kOps[0]))];
        trace += std::string(trace.empty() ? "" : ", ") + OpName(op);
        SCOPED_TRACE("calls: " + trace);
        Step(op, random);
        if (HasFailure())
            break;
    }
    SCOPED_TRACE("calls: " + trace);
    // The end of the run: the last plug-in goes, stopping itself if still attached.
    EXPECT_TRUE(m_driver->Dispose());
    if (m_model.attached)
        ++m_model.completions;
    EXPECT_TRUE(m_driver->Host().WaitForStops(m_model.completions));
    EXPECT_EQ(m_driver->Host().Stops(), m_model.completions);
    EXPECT_FALSE(m_driver->Host().WrongContext());
    EXPECT_FALSE(VpnApiSim::Instance().IsAttached());
}

std::vector<LifecycleCase> Cases()
{
    std::vector<LifecycleCase> cases;
    for (const bool table : {false, true})
        for (unsigned seed = 1; seed <= kSeeds; ++seed)
            cases.push_back({table, seed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sequences, RandomLifecycleTest, ::testing::ValuesIn(Cases()), CaseName);

// Disposal of a plug-in whose worker thread is still busy, the two out-of-order cases the
// random runs meet only by chance: the worker must have ended before the module takes its
// members down.
class DisposalTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        VpnApiSim::Instance().Reset();
        VpnApiSim::Instance().SetPreferences(Preferences());
        CAppLog::SetStderrEnabled(false);
        if (GetParam())
            m_driver = std::make_unique<TableDriver>();
        else
            m_driver = std::make_unique<ObjectDriver>();
        m_driver->Create();
        ASSERT_EQ(m_driver->Register("", true), PRESENTATION_OK);
        ASSERT_EQ(m_driver->Start(), PRESENTATION_OK);
        // The disconnected state brings the preferences page.
        VpnApiSim::Instance().InjectState(ConnectionState::Disconnected, ConnectionSubState::None,
                                          L"Disconnected");
        ASSERT_TRUE(VpnApiSim::Instance().Barrier(kWait));
    }
    void TearDown() override
    {
        m_driver.reset();
        CAppLog::SetStderrEnabled(true);
        VpnApiSim::Instance().Reset();
    }

    std::unique_ptr<Driver> m_driver;
};

TEST_P(DisposalTest, WhileEventsAreBeingHandled)
{
    Watchdog watchdog(kWatchdog, "lifecycle sequence");
    // Each event rebuilds the preferences page on the worker thread.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(m_driver->Event(kEvents[0]), PRESENTATION_OK);
    EXPECT_TRUE(m_driver->Dispose());
    EXPECT_EQ(m_driver->Host().Stops(), 1);
    EXPECT_FALSE(VpnApiSim::Instance().IsAttached());
}

TEST_P(DisposalTest, RightAfterAStopThatWasNotWaitedFor)
{
    Watchdog watchdog(kWatchdog, "lifecycle sequence");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(m_driver->Event(kEvents[0]), PRESENTATION_OK);
    ASSERT_EQ(m_driver->Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    EXPECT_TRUE(m_driver->Dispose());
    EXPECT_EQ(m_driver->Host().Stops(), 1);
    EXPECT_FALSE(VpnApiSim::Instance().IsAttached());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DisposalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return std::string(param.param ? "C" : "Object"); });
} // namespace

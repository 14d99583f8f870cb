// The host survives what the plug-in meets: the real plug-in library, loaded at run time as
// a host loads it (on Windows the DLL with its own C++ runtime, whose exceptions cannot pass
// the API library's frames), meets a host OnNotice that throws inside a VPN-client
// callback, a client connect that throws and a client detach that throws. Each time the
// process goes on, later events are handled, and the stop completes. Both interfaces.
#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "platform/vpnapi/VpnApiValues.h"
#include "tests/support/PromptBuilders.h"
#include "tools/quorlin-host/HostCallbacks.h"
#include "tools/quorlin-host/PluginLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Counts what the plug-in reports; throws from the next OnNotice once armed.
class CountingSink final : public IHostSink
{
public:
    void OnPluginNotice(std::uintptr_t, const char*) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
        }
        m_changed.notify_all();
        if (m_throwNext.exchange(false))
            throw std::runtime_error("host OnNotice failed");
    }
    void OnPluginStopComplete(std::uintptr_t) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_stops;
        }
        m_changed.notify_all();
    }
    void ThrowFromNextNotice() { m_throwNext = true; }
    bool ThrowPending() const { return m_throwNext.load(); }
    int Notices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    bool WaitForStop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_stops > 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_notices = 0;
    int m_stops = 0;
    std::atomic<bool> m_throwNext{false};
};

enum class Fault
{
    HostNoticeThrows, // OnNotice throws while the plug-in handles a client notice
    ConnectThrows,    // the client's connect throws (the user pressed Connect)
    DetachThrows,     // the client's detach throws (the stop)
    HugeForm,         // a credential form of 12,000 fields, whose notice would be 877 MB
};

// A fault thrown by the host's or the client's own code. On Windows such an exception
// belongs to their C++ runtime, which is not the plug-in DLL's: it cannot be caught inside
// the DLL, whatever the DLL does, and ends the process. The faults of the plug-in's own
// code (memory running out there) are the ones the DLL keeps in.
bool ThrownOutsideThePlugin(Fault fault)
{
    return fault != Fault::HugeForm;
}

#if defined(_WIN32)
constexpr bool kForeignExceptionsReachThePlugin = false;
#else
constexpr bool kForeignExceptionsReachThePlugin = true;
#endif

PromptDesc HugeForm(int fields)
{
    PromptDesc desc;
    desc.type = ConnectPromptType::Credentials;
    desc.message = L"Please fill in the form.";
    desc.submit = L"Connect";
    for (int i = 0; i < fields; ++i)
        desc.entries.emplace_back(prompt_builders::Field(L"field" + std::to_wstring(i),
                                                         L"Field " + std::to_wstring(i) + L":",
                                                         PromptEntryType::Text));
    return desc;
}

struct SurvivalCase
{
    const char* name;
    Fault fault;
    PluginInterface interface;
};

std::ostream& operator<<(std::ostream& os, const SurvivalCase& c)
{
    return os << c.name;
}

class SurvivalTest : public ::testing::TestWithParam<SurvivalCase>
{
protected:
    void SetUp() override
    {
        CAppLog::SetStderrEnabled(false);
        Sim().Reset();
        Sim().SetHostNames({L"vpn.example.com"});
        Sim().SetDefaultHost(L"vpn.example.com");
        m_observer = Sim().AddObserver(
            [this](const ApiCall& call)
            {
                if (call.name == m_throwOn && !m_thrown.exchange(true))
                    throw std::runtime_error("client " + call.name + " failed");
            });
        std::string error;
        ASSERT_TRUE(m_loader.Load(CPluginLoader::DefaultLibraryPath(), GetParam().interface,
                                  m_callbacks, error))
            << error;
        ASSERT_EQ(Plugin().Register("", 0x5150), 0);
        ASSERT_EQ(Plugin().Start(), 0);
        Sim().InjectState(4, 0, L"Disconnected");
        Settle();
    }

    void TearDown() override
    {
        Sim().RemoveObserver(m_observer);
        if (m_loader.Plugin())
            m_loader.Dispose();
        Sim().Reset();
        CAppLog::SetStderrEnabled(true);
    }

    static VpnApiSim& Sim() { return VpnApiSim::Instance(); }
    IHostPlugin& Plugin() { return *m_loader.Plugin(); }
    static void Settle()
    {
        for (int round = 0; round < 2; ++round)
        {
            if (!Sim().Barrier(5s))
                std::this_thread::sleep_for(50ms);
        }
    }

    // The plug-in still answers the client: a report brings a notice.
    void ExpectLaterEventsHandled()
    {
        const int before = m_sink.Notices();
        Sim().InjectNotice(L"Still here.", 2, false);
        Settle();
        EXPECT_GT(m_sink.Notices(), before) << "a later report brought no notice";
    }

    CountingSink m_sink;
    CHostCallbacks m_callbacks{m_sink};
    CPluginLoader m_loader;
    std::string m_throwOn; // the client call that throws (once)
    std::atomic<bool> m_thrown{false};
    int m_observer = 0;
};

TEST_P(SurvivalTest, TheHostGoesOnAndTheStopCompletes)
{
    const Fault fault = GetParam().fault;
    if (ThrownOutsideThePlugin(fault) && !kForeignExceptionsReachThePlugin)
        GTEST_SKIP() << "the exception of another C++ runtime cannot enter the plug-in DLL";
    switch (fault)
    {
    case Fault::HostNoticeThrows:
        m_sink.ThrowFromNextNotice();
        Sim().InjectNotice(L"The server refused the connection.", 0, false);
        Settle();
        EXPECT_FALSE(m_sink.ThrowPending()) << "no notice came to throw from";
        break;
    case Fault::ConnectThrows:
        m_throwOn = "connect";
        EXPECT_EQ(Plugin().EventNotification("<wdguiEvent id=\"simple_action_btn_OnPress\"/>"), 0);
        Settle();
        EXPECT_TRUE(m_thrown.load()) << "the plug-in never called connect";
        break;
    case Fault::DetachThrows:
        m_throwOn = "detach";
        break;
    case Fault::HugeForm:
    {
        // The form is refused before its notice is built: no failure behind the barrier,
        // one record that says why, and the prompt handed back cancelled.
        std::atomic<int> failures{0};
        std::atomic<int> refusals{0};
        const int sink = CAppLog::AddSink(
            [&failures, &refusals](const LogRecord& r)
            {
                if (r.importance != LOG_ERROR)
                    return;
                if (r.function == "ClientIfcImpl::UserPromptCB")
                    ++failures;
                if (r.function == "CVpnQuorlin::HandleUserPromptCB" &&
                    r.message.rfind("Credential form of 12000 entries refused", 0) == 0)
                    ++refusals;
            });
        Sim().InjectState(8, 0, L"Connecting");
        Sim().InjectPrompt(HugeForm(12000));
        Settle();
        CAppLog::RemoveSink(sink);
        EXPECT_EQ(failures.load(), 0) << "the form failed behind the barrier";
        EXPECT_EQ(refusals.load(), 1) << "the form was not refused";
        break;
    }
    }
    ExpectLaterEventsHandled();
    ASSERT_EQ(Plugin().Stop(2), 0);
    EXPECT_TRUE(m_sink.WaitForStop()) << "no OnStopComplete";
    EXPECT_EQ(Plugin().Unregister(), 0) << "the stop left the client attached";
    EXPECT_EQ(Sim().IsAttached(), false);
    if (fault == Fault::DetachThrows)
    {
        EXPECT_TRUE(m_thrown.load());
    }
    EXPECT_TRUE(m_loader.Dispose());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SurvivalTest,
    ::testing::Values(
        SurvivalCase{"HostNoticeThrows", Fault::HostNoticeThrows, PluginInterface::Cpp},
        SurvivalCase{"HostNoticeThrowsC", Fault::HostNoticeThrows, PluginInterface::C},
        SurvivalCase{"ConnectThrows", Fault::ConnectThrows, PluginInterface::Cpp},
        SurvivalCase{"ConnectThrowsC", Fault::ConnectThrows, PluginInterface::C},
        SurvivalCase{"DetachThrows", Fault::DetachThrows, PluginInterface::Cpp},
        SurvivalCase{"DetachThrowsC", Fault::DetachThrows, PluginInterface::C},
        SurvivalCase{"HugeForm", Fault::HugeForm, PluginInterface::Cpp}),
    [](const ::testing::TestParamInfo<SurvivalCase>& p) { return std::string(p.param.name); });
} // namespace

// The module's barriers against partners that throw, with the module linked into the test,
// so that it shares the host's C++ runtime: a host OnNotice that throws inside a VPN-client
// callback (on Windows the exception must be caught before it reaches the frames of the API
// library's DLL, which has a runtime of its own), a client connect that throws, a client
// detach that throws, and a host OnStopComplete that throws. Each time the callback returns into
// the API library without an exception, later events are handled, the stop completes and Unregister
// finds the module stopped.
#include "tests/support/ModuleFixture.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

enum class Partner
{
    HostNotice,       // OnNotice throws while the module handles a client notice
    ClientConnect,    // connect throws (the user pressed Connect)
    ClientDetach,     // detach throws (the stop)
    HostStopComplete, // OnStopComplete throws
};

struct PartnerCase
{
    const char* name;
    Partner partner;
};

std::ostream& operator<<(std::ostream& os, const PartnerCase& c)
{
    return os << c.name;
}

class ThrowingPartnersTest : public ModuleFixture, public ::testing::WithParamInterface<PartnerCase>
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        m_observer = Sim().AddObserver(
            [this](const ApiCall& call)
            {
                if (call.name == m_throwOn && !m_thrown.exchange(true))
                    throw std::runtime_error("client " + call.name + " failed");
            });
        StartDisconnected();
    }
    void TearDown() override
    {
        Sim().RemoveObserver(m_observer);
        Host().SetNoticeHook(nullptr);
        Host().SetStopCompleteHook(nullptr);
        ModuleFixture::TearDown();
    }

    int FailureRecords(const std::string& function) const
    {
        int n = 0;
        for (const LogRecord& r : Logs())
            n += r.importance == LOG_ERROR && r.function == function &&
                 r.message.rfind("Failed by an exception: ", 0) == 0;
        return n;
    }

    std::string m_throwOn;
    std::atomic<bool> m_thrown{false};
    int m_observer = 0;
};

TEST_P(ThrowingPartnersTest, TheModuleGoesOnAndTheStopCompletes)
{
#if defined(_WIN32)
    // The API library is a DLL with a C++ runtime of its own: what the simulator's observer
    // (this program) throws inside it cannot pass its frames, whatever the module does.
    // The host's callbacks are this program's, like the module here, and stay covered.
    const Partner partner = GetParam().partner;
    if (partner == Partner::ClientConnect || partner == Partner::ClientDetach)
        GTEST_SKIP() << "an exception cannot leave the API library's DLL";
#endif
    std::atomic<bool> armed{true};
    switch (GetParam().partner)
    {
    case Partner::HostNotice:
        Host().SetNoticeHook(
            [&armed](const char*)
            {
                if (armed.exchange(false))
                    throw std::runtime_error("host OnNotice failed");
            });
        Sim().InjectNotice(L"The server refused the connection.", 0, false);
        Settle();
        EXPECT_EQ(FailureRecords("ClientIfcImpl::NoticeCB"), 1);
        break;
    case Partner::ClientConnect:
        m_throwOn = "connect";
        SendEvent("<wdguiEvent id=\"simple_action_btn_OnPress\"/>");
        EXPECT_TRUE(m_thrown.load()) << "the module never called connect";
        break;
    case Partner::ClientDetach:
        m_throwOn = "detach";
        break;
    case Partner::HostStopComplete:
        Host().SetStopCompleteHook(
            [&armed]
            {
                if (armed.exchange(false))
                    throw std::runtime_error("host OnStopComplete failed");
            });
        break;
    }
    // Later events are handled.
    const std::size_t before = Host().NoticeCount();
    Sim().InjectNotice(L"Still here.", 2, false);
    Settle();
    EXPECT_GT(Host().NoticeCount(), before);

    if (GetParam().partner == Partner::HostStopComplete)
    {
        // The host's callback throws before it records the completion: the module's
        // record of it says that the stop came that far.
        ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (FailureRecords("CVpnQuorlin::Detach") == 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    }
    else
    {
        StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
    }
    EXPECT_FALSE(Sim().IsAttached());
    EXPECT_EQ(Module().Unregister(), PRESENTATION_OK) << "the stop left the client attached";
    if (GetParam().partner == Partner::ClientDetach)
    {
        EXPECT_TRUE(m_thrown.load());
        EXPECT_EQ(FailureRecords("CVpnQuorlin::Detach"), 1);
    }
    if (GetParam().partner == Partner::HostStopComplete)
    {
        EXPECT_EQ(FailureRecords("CVpnQuorlin::Detach"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Partners, ThrowingPartnersTest,
                         ::testing::Values(PartnerCase{"HostNotice", Partner::HostNotice},
                                           PartnerCase{"ClientConnect", Partner::ClientConnect},
                                           PartnerCase{"ClientDetach", Partner::ClientDetach},
                                           PartnerCase{"HostStopComplete",
                                                       Partner::HostStopComplete}),
                         [](const ::testing::TestParamInfo<PartnerCase>& p)
                         { return std::string(p.param.name); });
} // namespace

// A storm of large statistics reports (10,000 routes each, as fast as the client can send
// them, faster than the module can show them) must not starve a stop: the stop with the
// tunnel up completes, and an Unregister without Stop returns, while the storm goes on.
// Waits are bounded; nothing asserts a duration.
#include "tests/support/ModuleFixture.h"
#include "tests/support/PromptBuilders.h"
#include "tests/support/Watchdog.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr int kRoutes = 10000;

StatsDesc LargeReport()
{
    StatsDesc d;
    d.values = {{VPNStats::State, L"Connected"}, {VPNStats::TimeConnected, L"00:00:01"}};
    prompt_builders::AddNumberedSecureRoutes(d, kRoutes);
    return d;
}

class StormTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        ASSERT_EQ(Start(), PRESENTATION_OK);
        Sim().SetConnected(true);
        Sim().InjectState(1, 0, L"Connected");
        Settle();
    }

    void TearDown() override
    {
        EndStorm();
        ModuleFixture::TearDown();
    }

    // Reports without pause from a thread of the client's, until EndStorm; returns once
    // the module has had some, so that a backlog has built up.
    void BeginStorm()
    {
        m_noticesBefore = Host().NoticeCount();
        m_storm = std::thread(
            [this]
            {
                // Each report differs from the last (one route), so that none is passed
                // over as unchanged: every one costs the module its full lists.
                StatsDesc report = LargeReport();
                for (unsigned tick = 0; m_storming.load(); ++tick)
                {
                    report.secureRoutes[0]->network = L"172.16." + std::to_wstring(tick % 256) +
                                                      L"." + std::to_wstring(tick / 256 % 256);
                    Sim().InjectStats(report);
                }
            });
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (Host().NoticeCount() < m_noticesBefore + 3 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    }

    void EndStorm()
    {
        m_storming = false;
        if (m_storm.joinable())
            m_storm.join();
    }

    bool DisconnectAsked()
    {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until)
        {
            if (!CallsNamed(Sim().Calls(), "disconnect").empty())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

private:
    std::atomic<bool> m_storming{true};
    std::thread m_storm;
    std::size_t m_noticesBefore = 0;
};

TEST_F(StormTest, AStopWithTheTunnelUpCompletes)
{
    BeginStorm();
    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_DISCONNECT), PRESENTATION_OK);
    ASSERT_TRUE(DisconnectAsked()) << "the disconnect request never reached the client";
    Sim().SetConnected(false);
    Sim().InjectState(4, 0, L"Disconnected");
    EXPECT_TRUE(Host().WaitForStopComplete(1, 30s)) << "the stop waited for the storm";
    EndStorm();
}

TEST_F(StormTest, AStopThatKeepsTheTunnelCompletes)
{
    BeginStorm();
    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    EXPECT_TRUE(Host().WaitForStopComplete(1, 30s)) << "the stop waited for the storm";
    EndStorm();
}

TEST_F(StormTest, UnregisterWithoutStopReturns)
{
    BeginStorm();
    {
        const Watchdog watchdog(60s, "Unregister during a storm");
        EXPECT_EQ(Module().Unregister(), PRESENTATION_WRONG_STATE);
    }
    EXPECT_FALSE(Sim().IsAttached());
    EndStorm();
}
} // namespace

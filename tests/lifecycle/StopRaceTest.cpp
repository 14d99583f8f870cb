// A Stop that must first end the tunnel, racing the state reports: the VPN client API
// answers "connected" at once, while the state report that says so is still on its way to
// the worker thread (or the tunnel has gone down again by the time the disconnect request is
// handled). The stop must neither leave the tunnel up nor wait for a report that never
// comes.
#include "tests/module/Gate.h"
#include "tests/support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr std::chrono::seconds kWait{5};

class StopRaceTest : public ModuleFixture
{
protected:
    int Disconnects()
    {
        int count = 0;
        for (const ApiCall& call : TakeCalls())
            count += call.name == "disconnect" ? 1 : 0;
        return count;
    }
};

TEST_F(StopRaceTest, StopWhileTheConnectedReportIsOnItsWayEndsTheTunnel)
{
    StartDisconnected();
    // The tunnel is up; the module's last report still says disconnected.
    Sim().SetConnected(true);
    const int before = Host().StopCompleteCount();
    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_DISCONNECT), PRESENTATION_OK);
    Settle();
    Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
    Settle();
    EXPECT_EQ(Disconnects(), 1) << "the stop left the tunnel up";
    // The tunnel goes down: the stop completes.
    Sim().SetConnected(false);
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    EXPECT_TRUE(Host().WaitForStopComplete(before + 1, kWait));
}

TEST_F(StopRaceTest, StopWhoseTunnelWentDownMeanwhileCompletes)
{
    StartDisconnected();
    // The worker thread is held inside the API's delivery of a notice (before the module's
    // handler, which takes the module lock), so that the disconnect request of the stop is
    // handled only after the tunnel has gone down again.
    Gate gate;
    SetLogHook(
        [&gate](const LogRecord& record)
        {
            if (record.message.find("hold the worker") != std::string::npos)
                gate.Arrive();
        });
    Sim().InjectNotice(L"hold the worker", MessageType::Status, false);
    ASSERT_TRUE(gate.WaitArrived());
    Sim().SetConnected(true);
    const int before = Host().StopCompleteCount();
    EXPECT_EQ(Module().Stop(PRESENTATION_STOP_DISCONNECT), PRESENTATION_OK);
    Sim().SetConnected(false);
    gate.Open();
    // No further state report comes: the tunnel is already down.
    EXPECT_TRUE(Host().WaitForStopComplete(before + 1, kWait)) << "the stop waits for nothing";
    SetLogHook(nullptr);
}
} // namespace

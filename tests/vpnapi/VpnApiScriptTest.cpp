// The stand-in's own script (WENDRAL_VPNAPI_SCRIPT): what a file of steps may hold, and
// how its steps wait for the client's calls and for time.
#include "platform/vpnapi/VpnApiSimScript.h"
#include "tests/vpnapi/TestClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Parses small texts of JSON steps and plays them against the shared simulator while an attached
// client collects what reaches it. CSimScript::Parse gives a script, or null and an error text;
// Start sets it going on the simulator and Stop ends it. A step may wait for one of the client's
// calls, for a delay, or for both, so the tests make calls and then look for the events they
// should release. Events arrive while the test is running, which is why the tests poll with a
// bound and lock whatever a callback shares with them.
VpnApiSim& Sim()
{
    return VpnApiSim::Instance();
}

// One bad line refuses the whole text, even when the lines before it are good. The limits are
// probed one step outside: an after_ms of -1 and of 3600001, while 3600000 is accepted in a later
// test.
TEST(VpnApiScriptParse, RefusesAFileWithAnyBadLineAndNamesTheLine)
{
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"{\"vpn\":\"banner\"}\n{not json", "script line 2: "},
        {"# a comment\n\n{\"host\":\"start\"}",
         "script line 3: a script holds only simulator steps"},
        {"{\"vpn\":\"banner\",\"on\":\"later\"}",
         "\"on\" is attach, connect, banner, submit or disconnect"},
        {"{\"vpn\":\"banner\",\"after_ms\":-1}", "field \"after_ms\" is out of range"},
        {"{\"vpn\":\"banner\",\"after_ms\":3600001}", "field \"after_ms\" is out of range"},
        {"{\"vpn\":\"banner\",\"txt\":\"x\"}", "has no field \"txt\""},
        {"{\"vpn\":\"state\",\"on\":\"connect\"}", "needs \"state\""},
        {"{\"vpn\":\"stats\",\"generate\":{\"routes\":200001}}", "\"routes\" is out of range"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(CSimScript::Parse(c.text, "script", error), nullptr) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " said: " << error;
    }
    std::string error;
    // A text without steps is valid and gives an empty script, not null. Lines may end in CR LF.
    EXPECT_NE(CSimScript::Parse("# nothing but a comment\r\n\r\n", "script", error), nullptr);
}

class VpnApiScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim().Reset();
        // Held by pointer so that TearDown can destroy the client at a chosen moment, before the
        // simulator is reset.
        m_client = std::make_unique<WorkerClient>();
        ASSERT_TRUE(m_client->attach(ClientType::Gui, true, false));
    }
    void TearDown() override
    {
        // The script goes first, so that no step fires while the client is being taken down. The
        // pointer is null when the test never played a script or its text was refused.
        if (m_script)
            m_script->Stop(false);
        m_client.reset();
        Sim().Reset();
    }
    void Play(const char* text)
    {
        std::string error;
        m_script = CSimScript::Parse(text, "script", error);
        // A failed ASSERT leaves Play only; the test that called it goes on.
        ASSERT_NE(m_script, nullptr) << error;
        m_script->Start(Sim());
    }
    // True once the client has received `event` (bounded wait).
    bool Sees(const std::string& event)
    {
        // 500 rounds with 10 ms of sleep between them: a missing event costs at least 5 seconds
        // before the answer is false, and one that has arrived ends the wait at once.
        for (int i = 0; i < 500; ++i)
        {
            Sim().Barrier(1s);
            for (const std::string& e : m_client->Events())
                if (e == event)
                    return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Looks once, without polling, and serves to show that something has not happened. False means
    // that the event has not arrived so far, not that it cannot come later.
    bool Holds(const std::string& event)
    {
        Sim().Barrier(1s);
        for (const std::string& e : m_client->Events())
            if (e == event)
                return true;
        return false;
    }
    std::unique_ptr<WorkerClient> m_client;
    std::unique_ptr<CSimScript> m_script;
};

// One call releases one step. The first connect brings "first" and leaves "second" waiting, the
// second connect brings "second", and then the disconnect made before both is finally used for the
// last step.
TEST_F(VpnApiScriptTest, EachStepWaitsForItsOwnCallInFileOrder)
{
    Play("{\"vpn\":\"state\",\"state\":4,\"text\":\"Ready\"}\n"
         "{\"vpn\":\"banner\",\"on\":\"connect\",\"text\":\"first\"}\n"
         "{\"vpn\":\"banner\",\"on\":\"connect\",\"text\":\"second\"}\n"
         "{\"vpn\":\"state\",\"on\":\"disconnect\",\"state\":4,\"text\":\"Down\"}\n");
    EXPECT_TRUE(Sees("State 4 0 Ready"));
    EXPECT_FALSE(Holds("Banner first"));
    // A disconnect before its step's turn is kept for it.
    m_client->disconnect();
    m_client->connect(L"a.example");
    EXPECT_TRUE(Sees("Banner first"));
    EXPECT_FALSE(Holds("Banner second"));
    m_client->connect(L"a.example");
    EXPECT_TRUE(Sees("Banner second"));
    EXPECT_TRUE(Sees("State 4 0 Down"));
}

TEST_F(VpnApiScriptTest, ADelayedStepComesLaterAndResetEndsTheScript)
{
    Play("{\"vpn\":\"banner\",\"on\":\"submit\",\"after_ms\":50,\"text\":\"late\"}\n"
         "{\"vpn\":\"banner\",\"after_ms\":3600000,\"text\":\"never\"}\n");
    m_client->UserSubmit();
    EXPECT_TRUE(Sees("Banner late"));
    // Stop does not wait out the hour.
    m_script->Stop(false);
    EXPECT_FALSE(Holds("Banner never"));
}

// Runs without the fixture because it needs its own onStats callback, set before attach so that no
// report can be missed. It therefore does its own Reset at both ends.
TEST(VpnApiScriptGenerate, StatisticsOfManyRoutesAndRulesFromOneSmallStep)
{
    Sim().Reset();
    WorkerClient client;
    std::mutex seenMutex;
    std::size_t routes = 0, rules = 0;
    std::wstring first, last;
    client.onStats = [&](VPNStats& s)
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        routes = s.getSecureRoutes().size();
        rules = s.getFirewallInfo().size();
        first = s.getSecureRoutes().front()->getNetwork();
        last = s.getSecureRoutes().back()->getNetwork();
    };
    // A route count other than zero serves as the sign that a report came in. All four results are
    // stored under one lock, so once it is seen the others are there too.
    const auto seen = [&]
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        return routes != 0;
    };
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    std::string error;
    auto script = CSimScript::Parse(
        "{\"vpn\":\"stats\",\"values\":{\"State\":\"Connected\"},"
        "\"secure_routes\":[{\"network\":\"192.0.2.0\",\"subnet\":\"255.255.255.0\"}],"
        "\"generate\":{\"routes\":70000,\"rules\":3}}",
        "script", error);
    ASSERT_NE(script, nullptr) << error;
    script->Start(Sim());
    for (int i = 0; i < 500 && !seen(); ++i)
    {
        Sim().Barrier(1s);
        std::this_thread::sleep_for(10ms);
    }
    script->Stop(false);
    const std::lock_guard<std::mutex> lock(seenMutex);
    // One route is written out in the step and 70,000 are generated: 70,001 in all.
    EXPECT_EQ(routes, 70001u);
    EXPECT_EQ(rules, 3u);
    // The written route stays ahead of the generated ones. For the last one, 69,999 = 1 * 65,536 +
    // 17 * 256 + 111, which gives the 17 and 111 of its address and moves the first number up by
    // one, to 11.
    EXPECT_EQ(first, L"192.0.2.0");
    // The 70,000th network (index 69,999) lies past the first 65,536.
    EXPECT_EQ(last, L"11.17.111.0");
    Sim().Reset();
}
} // namespace

// The demo profile: the simulator plays a connection by itself.
#include "tests/vpnapi/TestClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace
{
using namespace std::chrono_literals;

// Plays the simulator's demo profile from connecting to disconnecting and compares the callback
// lines that the client records. Each test starts with a reset simulator and a freshly attached
// WorkerClient, whose own thread delivers the callbacks. The test thread therefore makes a call,
// waits in Settle, and only then reads the events; reading earlier would race with delivery.
// Signing in goes through connect, banner response, prompt and submit in that order, since each
// step answers what the one before brought. Statistics keep arriving by themselves, so tests wait
// for a number of reports, or sleep past a period to show that none come.
VpnApiSim& Sim()
{
    return VpnApiSim::Instance();
}

// These are whole lines as TestClient writes them, callback prefix included, so a change of format
// there must be repeated here.
const char* const kBanner = "Banner Welcome to the demo network. Use is monitored.";
const char* const kPrompt = "Prompt 0 Please enter your username and password. 2";
const char* const kDisconnected = "State 4 0 Disconnected";
// The trailing numbers are the notice type, 2, and the sensitive flag, 0.
const char* const kCanceled = "Notice Connection attempt canceled. 2 0";

// Holds copies taken inside the callback, so the test thread never touches the VPNStats object
// that was passed by reference.
struct StatsSeen
{
    std::wstring state, time, sent, received, server, client;
    std::size_t secureRoutes = 0, firewall = 0;
};

class VpnApiDemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim().Reset();
        Sim().SetProfile("demo");
        NewClient();
    }
    void TearDown() override
    {
        // The client has to go first, and explicitly. Its worker thread may be inside the
        // statistics hook, which uses m_statsMutex and m_stats; those are declared after m_client
        // and would be destroyed before it.
        m_client.reset();
        Sim().Reset();
    }

    void NewClient()
    {
        // Destroys the old client before the new one is built; assignment alone would have both
        // alive for a moment. The collected statistics are not cleared, so they run on across
        // clients.
        m_client.reset();
        m_client = std::make_unique<WorkerClient>();
        // Installed before attaching, because the worker thread reads the hook without a lock once
        // events flow.
        m_client->onStats = [this](VPNStats& s)
        {
            StatsSeen seen{s.getStatValue(VPNStats::State),
                           s.getStatValue(VPNStats::TimeConnected),
                           s.getStatValue(VPNStats::BytesSent),
                           s.getStatValue(VPNStats::BytesReceived),
                           s.getStatValue(VPNStats::ServerAddress),
                           s.getStatValue(VPNStats::ClientAddress),
                           s.getSecureRoutes().size(),
                           s.getFirewallInfo().size()};
            // The values are read before locking, so the mutex is held just for the append.
            std::lock_guard<std::mutex> lock(m_statsMutex);
            m_stats.push_back(seen);
        };
        ASSERT_TRUE(m_client->attach(ClientType::Gui, true, false));
    }
    std::vector<StatsSeen> Stats()
    {
        std::lock_guard<std::mutex> lock(m_statsMutex);
        return m_stats;
    }
    std::vector<std::string> Since(std::size_t mark) const
    {
        // The mark must come from EventCount of the current client. One kept from an earlier
        // client could lie past the end of this list.
        const auto all = m_client->Events();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    }
    static bool Settle() { return Sim().Barrier(10s); }

    // Connect and accept the banner; returns the credential prompt.
    ConnectPromptInfo* SignInPrompt()
    {
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(m_client->connect(L"demo.example"));
        EXPECT_TRUE(Settle());
        // The answer must wait for the Settle above, so that the banner has been delivered before
        // it is accepted.
        m_client->setBannerResponse(true);
        EXPECT_TRUE(Settle());
        return m_client->LastPrompt();
    }
    void Submit(ConnectPromptInfo* prompt, const wchar_t* user, const wchar_t* password)
    {
        ASSERT_NE(prompt, nullptr);
        // Guards the indexing below: entry 0 takes the user name and entry 1 the password, which
        // is passed as a SecureWString. A failed ASSERT leaves only this helper, and the caller
        // carries on.
        ASSERT_EQ(prompt->getListPromptEntry().size(), 2u);
        prompt->getListPromptEntry()[0]->setValue(std::wstring(user));
        prompt->getListPromptEntry()[1]->setValue(SecureWString(password));
        m_client->UserSubmit();
        ASSERT_TRUE(Settle());
    }
    void SignIn()
    {
        // Counted before connecting, because reports of earlier clients are still in the list.
        // With 3 there already, the wait ends at 5.
        const std::size_t before = Stats().size();
        Submit(SignInPrompt(), L"demo", L"demo");
        ASSERT_TRUE(WaitUntil([&] { return Stats().size() >= before + 2; }));
    }
    // True when no statistics arrived for longer than one period after `mark` events.
    bool StatsStayedAway(std::size_t mark)
    {
        std::this_thread::sleep_for(700ms);
        // Lets reports that are already queued be delivered before the events are checked.
        Settle();
        for (const auto& e : Since(mark))
            if (e.rfind("Stats", 0) == 0)
                return false;
        return true;
    }

    std::unique_ptr<WorkerClient> m_client;
    std::mutex m_statsMutex;
    std::vector<StatsSeen> m_stats;
};

TEST_F(VpnApiDemoTest, ConnectLeadsToConnectingAndTheBannerThenTheCredentialPrompt)
{
    ASSERT_TRUE(m_client->connect(L"demo.example"));
    ASSERT_TRUE(Settle());
    // The whole list is compared, so an additional or reordered event fails as well.
    EXPECT_EQ(m_client->Events(), (std::vector<std::string>{"Notice Contacting demo.example. 2 0",
                                                            "State 8 0 Connecting", kBanner}));

    m_client->setBannerResponse(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_client->Events().back(), kPrompt);
    const ConnectPromptInfo* p = m_client->LastPrompt();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getSubmitButtonName(), L"Connect");
    const auto& entries = p->getListPromptEntry();
    // Stops the test before the entries are indexed if there are not exactly two.
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_NE(entries[0], nullptr);
    ASSERT_NE(entries[1], nullptr);
    EXPECT_EQ(entries[0]->getPromptName(), L"username");
    EXPECT_EQ(entries[0]->getPromptLabel(), L"Username:");
    EXPECT_EQ(entries[0]->getPromptType(), 0);
    EXPECT_EQ(entries[1]->getPromptName(), L"password");
    EXPECT_EQ(entries[1]->getPromptLabel(), L"Password:");
    EXPECT_EQ(entries[1]->getPromptType(), 1);
}

TEST_F(VpnApiDemoTest, WrongCredentialsAreRefusedAndAskedForAgain)
{
    ConnectPromptInfo* first = SignInPrompt();
    // Taken after the first prompt has arrived, so Since returns only what the refused login
    // brings.
    const std::size_t mark = m_client->EventCount();
    Submit(first, L"demo", L"wrong");
    EXPECT_EQ(Since(mark), (std::vector<std::string>{"Notice Login failed. 0 0", kPrompt}));
    // Compares addresses: the refusal brings another prompt object, so a next attempt must fill in
    // the one from LastPrompt, not the first.
    EXPECT_NE(m_client->LastPrompt(), first);
    EXPECT_FALSE(m_client->isConnected());
    const auto calls = Sim().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "UserSubmit");
    ASSERT_EQ(calls.back().entries.size(), 2u);
    // Entry 1 is the password, and the recorded call must mark it as secret.
    EXPECT_TRUE(calls.back().entries[1].secret);
}

TEST_F(VpnApiDemoTest, DemoCredentialsConnectAndStatisticsFlowUntilDisconnect)
{
    ConnectPromptInfo* prompt = SignInPrompt();
    const std::size_t mark = m_client->EventCount();
    Submit(prompt, L"demo", L"demo");
    const auto after = Since(mark);
    // At least five, not exactly five, because statistics may already follow the connect sequence.
    // It also keeps begin() + 5 within the list.
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5),
              (std::vector<std::string>{"Notice Establishing the VPN session... 2 0",
                                        "State 2 0 Connecting", "State 1 0 Connected",
                                        "Notice Connected to demo.example. 2 0",
                                        "DefaultHost demo.example"}));
    EXPECT_TRUE(m_client->isConnected());

    // Two reports are needed because the byte counters are compared between the first and the
    // latest one.
    ASSERT_TRUE(WaitUntil([this] { return Stats().size() >= 2; }));
    const auto stats = Stats();
    const StatsSeen& s = stats.back();
    EXPECT_EQ(s.state, L"Connected");
    EXPECT_EQ(s.server, L"198.51.100.7");
    EXPECT_EQ(s.client, L"10.8.0.12");
    EXPECT_EQ(s.secureRoutes, 2u);
    EXPECT_EQ(s.firewall, 1u);
    EXPECT_EQ(s.time.size(), 8u); // hh:mm:ss
    // Compared as numbers, since as text "9" would sort after "10".
    EXPECT_GT(std::stoull(s.sent), std::stoull(stats.front().sent));
    EXPECT_GT(std::stoull(s.received), std::stoull(stats.front().received));

    m_client->disconnect(0);
    ASSERT_TRUE(Settle());
    // The disconnected state, one last report of the ended tunnel, the status line.
    const std::vector<std::string> events = m_client->Events();
    // Only the last three lines are checked, as the number of periodic reports before them varies
    // with timing.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{kDisconnected, "Stats Disconnected",
                                        "Notice Disconnected from demo.example. 2 0"}));
    EXPECT_FALSE(m_client->isConnected());
    EXPECT_TRUE(StatsStayedAway(m_client->EventCount()));
}

TEST_F(VpnApiDemoTest, DecliningCancellingAndDisconnectingEndDisconnected)
{
    // Each case performs one way of ending the connection and names the notice expected last; the
    // loop below does the shared setup and checks.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* status; // the status notice that follows the disconnected state
    };
    const Case cases[] = {
        {"banner declined",
         [this]
         {
             EXPECT_TRUE(m_client->connect(L"demo.example"));
             EXPECT_TRUE(Settle());
             m_client->setBannerResponse(false);
         },
         kCanceled},
        {"cancel while connecting",
         [this]
         {
             EXPECT_TRUE(m_client->connect(L"demo.example"));
             EXPECT_TRUE(Settle());
             m_client->cancel();
         },
         kCanceled},
        {"credentials cancelled",
         [this]
         {
             ConnectPromptInfo* p = SignInPrompt();
             ASSERT_NE(p, nullptr);
             // Cancelling goes through the same UserSubmit as a login; the flag on the prompt has
             // to be set before it.
             p->setCanceled(true);
             m_client->UserSubmit();
         },
         kCanceled},
        {"disconnect while connected", [this] { m_client->disconnect(1); },
         "Notice Disconnected from demo.example. 2 0"},
    };
    for (const Case& c : cases)
    {
        // Adds the case's name to failure messages, since all cases share the same checks.
        SCOPED_TRACE(c.what);
        // A fresh simulator and client per case, so the last events cannot stem from the case
        // before.
        Sim().Reset();
        Sim().SetProfile("demo");
        NewClient();
        // Matched by its text, so renaming that case in the table would skip the sign-in without a
        // compile error.
        if (std::string(c.what) == "disconnect while connected")
            SignIn();
        c.act();
        ASSERT_TRUE(Settle());
        std::vector<std::string> events = m_client->Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.status);
        // Peels the list from its end. After a connected session it ends with the state, "Stats
        // Disconnected" and the notice; removing the last two leaves the state to be checked.
        events.pop_back();
        // Ending a tunnel that was up also brings one last statistics report.
        if (!events.empty() && events.back() == "Stats Disconnected")
            events.pop_back();
        // Calling back() on an empty vector is undefined, so the check is repeated after the
        // removals.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), kDisconnected);
        EXPECT_FALSE(m_client->isConnected());
    }
}

TEST_F(VpnApiDemoTest, StatisticsStopWhenTheClientDetachesOrTheProfileChanges)
{
    // Detach: the next client finds no statistics waiting.
    SignIn();
    m_client->detach();
    // Longer than one statistics period, so a report still being produced after the detach would
    // have had time to appear.
    std::this_thread::sleep_for(700ms);
    NewClient();
    // Called directly from the test thread, so anything left waiting is picked up even if no
    // signal woke the new worker.
    m_client->ProcessEvents();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_client->Events().empty());

    // Profile change while connected.
    Sim().SetProfile("demo");
    // Signs in with the second client. The wait counts on from the reports the first one left
    // behind.
    SignIn();
    Sim().SetProfile("");
    ASSERT_TRUE(Settle());
    // The mark is read after Settle, so reports delivered before the change do not count.
    EXPECT_TRUE(StatsStayedAway(m_client->EventCount()));
}

TEST_F(VpnApiDemoTest, WithoutAProfileNothingReacts)
{
    Sim().SetProfile("");
    // The call itself still reports success; what must be missing are the callbacks.
    EXPECT_TRUE(m_client->connect(L"demo.example"));
    m_client->setBannerResponse(true);
    m_client->UserSubmit();
    m_client->disconnect(0);
    // Waits before checking, as an empty list read at once could just mean that delivery had not
    // happened yet.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_client->Events().empty());
}
} // namespace

namespace
{
std::string ReadFile(const char* path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path, "rb"))
    {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}
} // namespace

TEST_F(VpnApiDemoTest, ExportingTheStatisticsWritesTheFileAsAClientDoes)
{
    const char* const path = "vpnapi-demo-export.txt";
    std::remove(path);
    Submit(SignInPrompt(), L"demo", L"demo");
    ASSERT_TRUE(WaitUntil([this] { return !Stats().empty(); }));
    EXPECT_TRUE(m_client->exportStats(L"vpnapi-demo-export.txt"));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("Wendral Secure Client statistics\n", 0), 0u) << text;
    EXPECT_NE(text.find("ServerAddress: 198.51.100.7\n"), std::string::npos) << text;
    std::remove(path);
    // A file that cannot be made is the export's failure.
    EXPECT_FALSE(m_client->exportStats(L"no-such-folder/export.txt"));
    // Without the profile nothing is written, as before.
    Sim().SetProfile("");
    EXPECT_TRUE(m_client->exportStats(L"vpnapi-demo-export.txt"));
    EXPECT_EQ(ReadFile(path), "");
}

// The simulator's callback queue: building, order, signalling, attach and detach, barrier.
#include "tests/vpnapi/TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Injected callbacks travel through the simulator's queue into test clients, and these tests pin
// down what happens on the way. An Inject call queues one callback and signals the attached client
// on the injecting thread; delivery waits until that client's ProcessEvents runs. Barrier sends a
// marker through the same queue, so its return tells that earlier work is done. The tests share
// one simulator instance, so the fixture resets it around each test. Some drive ProcessEvents by
// hand, others use a worker or an own work queue to bring in real concurrency.
VpnApiSim& Sim()
{
    return VpnApiSim::Instance();
}

class VpnApiQueueTest : public ::testing::Test
{
protected:
    // Reset empties the queue and the records but keeps an attached client, so a clean start also
    // relies on each test's local clients being gone when its body ends.
    void SetUp() override { Sim().Reset(); }
    void TearDown() override { Sim().Reset(); }
};

TEST_F(VpnApiQueueTest, EveryCallbackIsDeliveredWithItsArgumentsOnlyInsideProcessEvents)
{
    struct Case
    {
        // The last two cases capture prompt and stats by reference, so both descriptions are
        // declared before the table and must outlive it.
        std::function<void()> inject;
        // The text the client logs: callback name, then arguments, with enums as numbers, flags as
        // 0 or 1 and wide strings as UTF-8. The notice "Note" of type StatusOther with its flag
        // set becomes "Notice Note 3 1".
        std::string expected;
    };
    PromptDesc prompt;
    prompt.type = ConnectPromptType::StatusOnly;
    prompt.message = L"Checking";
    // This one default entry gives the closing 1 in "Prompt 4 Checking 1"; a prompt without
    // entries ends in 0.
    prompt.entries.emplace_back(PromptEntryDesc{});
    StatsDesc stats;
    stats.values.emplace_back(VPNStats::State, L"Connected");
    // The expected banner text is split after \x9f because a hex escape takes in all hex digits
    // that follow, and the letter e would count as one.
    const Case cases[] = {
        {[] {
             Sim().InjectState(ConnectionState::Connected, ConnectionSubState::Attention,
                               L"Connected");
         },
         "State 1 2 Connected"},
        {[] { Sim().InjectBanner(L"Gr\u00fc\u00dfe"); }, "Banner Gr\xc3\xbc\xc3\x9f"
                                                         "e"},
        {[] { Sim().InjectPreConnectReminder(L"Mind"); }, "Reminder Mind"},
        {[] { Sim().InjectNotice(L"Note", MessageType::StatusOther, true); }, "Notice Note 3 1"},
        {[] { Sim().InjectExitNotice(L"Bye", -7); }, "ExitNotice Bye -7"},
        {[] { Sim().InjectServiceReady(); }, "ServiceReady"},
        {[] { Sim().InjectWMHint(WMHint::RefreshHosts, 9); }, "WMHint 3 9"},
        {[] { Sim().InjectDefaultHost(L"h.example"); }, "DefaultHost h.example"},
        {[] { Sim().InjectCertBlocked(L"s.example"); }, "CertBlocked s.example"},
        {[] {
             Sim().InjectCertWarning(L"s.example", {L"expired", L"untrusted"}, true);
         },
         "CertWarning s.example expired,untrusted 1"},
        {[&] { Sim().InjectPrompt(prompt); }, "Prompt 4 Checking 1"},
        {[&] { Sim().InjectStats(stats); }, "Stats Connected"},
    };

    TestClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // One client serves all cases, so the checks compare growth against these counts instead
        // of absolute numbers.
        const std::size_t signals = client.SignalThreads().size();
        const std::size_t events = client.EventCount();
        c.inject();
        // Exactly one signal has arrived but the event count is unchanged: injecting only
        // announces the callback, it does not deliver it.
        EXPECT_EQ(client.SignalThreads().size(), signals + 1);
        EXPECT_EQ(client.EventCount(), events);
        client.ProcessEvents();
        // Must stop the test on failure, since back() on an empty list is undefined.
        ASSERT_EQ(client.EventCount(), events + 1);
        EXPECT_EQ(client.Events().back(), c.expected);
    }
}

// Sends one full description through the queue, copies what the handler sees into a local struct,
// and compares after delivery. Empty optionals in the description must arrive as null pointers at
// the same list position.
TEST_F(VpnApiQueueTest, StatisticsAreBuiltFromTheDescriptionWithNullEntries)
{
    StatsDesc desc;
    desc.values = {{VPNStats::State, L"Connected"}, {VPNStats::ServerAddress, L"192.0.2.1"}};
    desc.secureRoutes = {RouteDesc{L"10.0.0.0", L"255.0.0.0", L"a.example"}, std::nullopt};
    desc.nonsecureRoutes = {RouteDesc{L"192.168.1.0", L"255.255.255.0", L""}};
    // Three different numbers, with the nonsecure IPv4 count left unset, so a mix-up between the
    // four counters shows: they must read 2, 1, 0 and 3.
    desc.appliedSecureV4 = 2;
    desc.appliedSecureV6 = 1;
    desc.appliedNonsecureV6 = 3;
    desc.firewall = {FirewallDesc{L"Permit", L"Tunnel", L"TCP", L"1-2", L"192.0.2.9", L"443"},
                     std::nullopt};
    desc.protocols = {std::nullopt, ProtocolDesc{true, L"DTLS", L"AES", L"None"}};

    struct Seen
    {
        // Plain copies of the values, so the checks after ProcessEvents need no pointer or
        // reference into the delivered statistics.
        std::wstring state, server, missing;
        std::vector<bool> secureNull;
        std::wstring network, subnet, hosts;
        std::size_t nonsecure = 0;
        std::uint16_t counts[4] = {};
        std::vector<bool> firewallNull;
        std::wstring permission, iface, protocol, src, dst, dstPorts;
        std::vector<bool> protocolNull;
        bool active = false;
        std::wstring proto, cipher, compression, unknown;
        std::uint32_t hash = 0, hashAgain = 0;
    } seen;

    TestClient client;
    client.onStats = [&](VPNStats& s)
    {
        seen.state = s.getStatValue(VPNStats::State);
        seen.server = s.getStatValue(VPNStats::ServerAddress);
        // BytesSent is not among the described values, so this reads the fallback text "Not
        // Available".
        seen.missing = s.getStatValue(VPNStats::BytesSent);
        for (const RouteInfo* r : s.getSecureRoutes())
            seen.secureNull.push_back(r == nullptr);
        // Guards the element access: if the first route were absent, the strings stay empty and
        // the comparisons below fail instead of the handler crashing.
        if (!s.getSecureRoutes().empty() && s.getSecureRoutes()[0])
        {
            seen.network = s.getSecureRoutes()[0]->getNetwork();
            seen.subnet = s.getSecureRoutes()[0]->getSubnet();
            seen.hosts = s.getSecureRoutes()[0]->getHostNames();
        }
        seen.nonsecure = s.getNonsecureRoutes().size();
        // The argument picks the address family: false reads the V4 count, true the V6 count.
        seen.counts[0] = s.getAppliedSecureRouteCount(false);
        seen.counts[1] = s.getAppliedSecureRouteCount(true);
        seen.counts[2] = s.getAppliedNonsecureRouteCount(false);
        seen.counts[3] = s.getAppliedNonsecureRouteCount(true);
        for (const FirewallInfo* f : s.getFirewallInfo())
            seen.firewallNull.push_back(f == nullptr);
        if (!s.getFirewallInfo().empty() && s.getFirewallInfo()[0])
        {
            const FirewallInfo& f = *s.getFirewallInfo()[0];
            seen.permission = f.getPermission();
            seen.iface = f.getInterface();
            seen.protocol = f.getProtocol();
            seen.src = f.getSrcPortRange();
            seen.dst = f.getDstAddr();
            seen.dstPorts = f.getDstPortRange();
        }
        for (const ProtocolInfo* p : s.getProtocolInfo())
            seen.protocolNull.push_back(p == nullptr);
        // Index 1 is used because the first protocol entry is the null one.
        if (s.getProtocolInfo().size() == 2 && s.getProtocolInfo()[1])
        {
            const ProtocolInfo& p = *s.getProtocolInfo()[1];
            seen.active = p.isActive();
            seen.proto = p.getProtocolValue(ProtocolInfo::Protocol);
            seen.cipher = p.getProtocolValue(ProtocolInfo::Cipher);
            seen.compression = p.getProtocolValue(ProtocolInfo::Compression);
            // A protocol key without a value gives an empty string, unlike getStatValue, which
            // gives "Not Available".
            seen.unknown = p.getProtocolValue(L"Other");
        }
        // The secure list holds a null as its second element, so the hash is taken over a list
        // with a gap.
        seen.hash = RouteInfo::HashCombine(s.getSecureRoutes());
    };
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    Sim().InjectStats(desc);
    client.ProcessEvents();
    // A second build of the same description gives an equal route list.
    client.onStats = [&](VPNStats& s)
    { seen.hashAgain = RouteInfo::HashCombine(s.getSecureRoutes()); };
    // The handler was replaced before this injection, so the second delivery sets only hashAgain
    // and leaves the first delivery's values in place.
    Sim().InjectStats(desc);
    client.ProcessEvents();

    EXPECT_EQ(seen.state, L"Connected");
    EXPECT_EQ(seen.server, L"192.0.2.1");
    EXPECT_EQ(seen.missing, L"Not Available");
    EXPECT_EQ(seen.secureNull, (std::vector<bool>{false, true}));
    EXPECT_EQ(seen.network, L"10.0.0.0");
    EXPECT_EQ(seen.subnet, L"255.0.0.0");
    EXPECT_EQ(seen.hosts, L"a.example");
    EXPECT_EQ(seen.nonsecure, 1u);
    EXPECT_EQ(seen.counts[0], 2);
    EXPECT_EQ(seen.counts[1], 1);
    EXPECT_EQ(seen.counts[2], 0);
    EXPECT_EQ(seen.counts[3], 3);
    EXPECT_EQ(seen.firewallNull, (std::vector<bool>{false, true}));
    EXPECT_EQ(seen.permission, L"Permit");
    EXPECT_EQ(seen.iface, L"Tunnel");
    EXPECT_EQ(seen.protocol, L"TCP");
    EXPECT_EQ(seen.src, L"1-2");
    EXPECT_EQ(seen.dst, L"192.0.2.9");
    EXPECT_EQ(seen.dstPorts, L"443");
    EXPECT_EQ(seen.protocolNull, (std::vector<bool>{true, false}));
    EXPECT_TRUE(seen.active);
    EXPECT_EQ(seen.proto, L"DTLS");
    EXPECT_EQ(seen.cipher, L"AES");
    EXPECT_EQ(seen.compression, L"None");
    EXPECT_EQ(seen.unknown, L"");
    EXPECT_EQ(seen.hash, seen.hashAgain);
}

// Injections race with the deliveries of a running worker: nothing is lost, nothing is
// delivered twice, each thread's order holds, and every injection signals on its thread.
TEST_F(VpnApiQueueTest, InjectionsFromSeveralThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    WorkerClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));

    std::vector<std::thread> threads;
    // Sized in advance so that each thread writes its own element without a lock or a
    // reallocation; the ids are read only after the joins.
    std::vector<std::thread::id> ids(kThreads);
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &ids, &ready]
            {
                ids[t] = std::this_thread::get_id();
                // Start gate: no thread injects until all four have counted themselves in. This
                // makes the injections overlap, and since all four threads are alive at once,
                // their ids must differ.
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // The notice text carries the sequence number and the type carries the thread
                // index, so each logged line can be traced to its sender.
                for (int n = 0; n < kEach; ++n)
                    Sim().InjectNotice(std::to_wstring(n), t, false);
            });
    for (auto& th : threads)
        th.join();
    // Called after the joins, so all injections are queued ahead of the marker. Without it the
    // worker could still be delivering when the events are read.
    ASSERT_TRUE(Sim().Barrier(10s));

    const auto events = client.Events();
    // 4 threads with 250 notices each make 1000 events; a lost or repeated delivery changes the
    // total.
    ASSERT_EQ(events.size(), std::size_t{kThreads * kEach});
    std::map<int, std::vector<int>> perThread;
    for (const auto& e : events)
    {
        int n = -1, type = -1, sensitive = -1;
        // All three numbers must parse; "Notice 17 2 0" is the notice 17 of thread 2.
        ASSERT_EQ(std::sscanf(e.c_str(), "Notice %d %d %d", &n, &type, &sensitive), 3) << e;
        perThread[type].push_back(n);
    }
    // Each thread's list must be exactly 0 to 249 in rising order. How the threads interleave is
    // left open.
    std::vector<int> expected(kEach);
    for (int n = 0; n < kEach; ++n)
        expected[n] = n;
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(perThread[t], expected) << "thread " << t;

    // The barrier signals too, but on the test's own thread, so the workers' counts stay at 250
    // each.
    const auto signals = client.SignalThreads();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(std::count(signals.begin(), signals.end(), ids[t]), kEach) << "thread " << t;
}

// Callbacks may be queued while nobody is attached; they are kept and announced to the client that
// attaches next.
TEST_F(VpnApiQueueTest, CallbacksWaitingBeforeAttachAreSignalledByAttach)
{
    Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None, L"Disconnected");
    Sim().InjectServiceReady();
    EXPECT_FALSE(Sim().IsAttached());

    TestClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    EXPECT_TRUE(Sim().IsAttached());
    // Two callbacks wait but one signal is given, on the thread that calls attach. A client must
    // therefore not count signals to learn how many callbacks there are.
    EXPECT_EQ(client.SignalThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    // A single call delivers both waiting callbacks, in the order they were injected.
    client.ProcessEvents();
    EXPECT_EQ(client.Events(),
              (std::vector<std::string>{"State 4 0 Disconnected", "ServiceReady"}));
}

TEST_F(VpnApiQueueTest, DetachEmptiesTheQueueAndOnlyTheAttachedClientIsServed)
{
    TestClient first, second;
    ASSERT_TRUE(first.attach(ClientType::Gui, true, false));
    // One client at a time: the second is refused while the first holds the place.
    EXPECT_FALSE(second.attach(ClientType::Gui, true, false));

    Sim().InjectBanner(L"one");
    second.ProcessEvents(); // not attached: nothing for it
    EXPECT_EQ(second.EventCount(), 0u);
    // The banner is still there for the first client, so the second client's ProcessEvents did not
    // consume it.
    first.ProcessEvents();
    EXPECT_EQ(first.Events(), std::vector<std::string>{"Banner one"});

    Sim().InjectBanner(L"dropped");
    // Detaches with "dropped" still undelivered. Had it survived, the next attach would signal for
    // it, as attach does for waiting callbacks.
    first.detach();
    EXPECT_FALSE(Sim().IsAttached());
    ASSERT_TRUE(second.attach(ClientType::GuiStartBeforeLogon, false, true));
    EXPECT_TRUE(second.SignalThreads().empty()); // nothing waits
    second.ProcessEvents();
    EXPECT_EQ(second.EventCount(), 0u);
}

TEST_F(VpnApiQueueTest, DestroyingAnAttachedClientDetachesIt)
{
    {
        TestClient client;
        client.detachOnDestroy = false;
        ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
        // Drops the record of attach, so the first recorded call afterwards comes from the
        // destruction at the end of this block.
        Sim().ClearCalls();
    }
    EXPECT_FALSE(Sim().IsAttached());
    const auto calls = Sim().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "detach");
    TestClient next;
    // The place is free again, so a new client can take it.
    EXPECT_TRUE(next.attach(ClientType::Gui, true, false));
}

TEST_F(VpnApiQueueTest, AttachFollowsTheSetAnswer)
{
    Sim().SetAttachResult(false);
    TestClient client;
    EXPECT_FALSE(client.attach(ClientType::Gui, true, false));
    EXPECT_FALSE(Sim().IsAttached());
    Sim().SetAttachResult(true);
    EXPECT_TRUE(client.attach(ClientType::Gui, true, false));
    // Attaching the client that already holds the place succeeds, whereas a different client would
    // be refused.
    EXPECT_TRUE(client.attach(ClientType::Gui, true, false)); // already attached
}

TEST_F(VpnApiQueueTest, BarrierPassesOnlyAfterEverythingBeforeIt)
{
    WorkerClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    // The loop index serves as the state number, so the last event, "State 99 0 s", also shows the
    // order.
    for (int i = 0; i < 100; ++i)
        Sim().InjectState(i, ConnectionSubState::None, L"s");
    ASSERT_TRUE(Sim().Barrier(10s));
    // Exactly 100: the barrier's own marker passes through without becoming an event.
    EXPECT_EQ(client.EventCount(), 100u);
    EXPECT_EQ(client.Events().back(), "State 99 0 s");
}

// A client with a work queue of its own, as the module has: every signal becomes a
// "process" item, other work ("host" items) goes in between, one worker takes them in order.
class QueueingClient : public TestClient
{
public:
    // In the queue false stands for host work and true for a process item.
    void PushHostWork()
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_work.push_back(false);
    }
    std::size_t Queued()
    {
        std::lock_guard<std::mutex> lock(m_m);
        return m_work.size();
    }
    // Runs every queued item in order; true for each host item done.
    void Drain()
    {
        while (true)
        {
            bool process = false;
            {
                // The lock covers only taking the item. ProcessEvents runs unlocked, because a
                // handler that injects would signal on this same thread, and Signalled locks the
                // same non-recursive mutex.
                std::lock_guard<std::mutex> lock(m_m);
                if (m_work.empty())
                    return;
                process = m_work.front();
                m_work.pop_front();
            }
            if (process)
                ProcessEvents();
            else
            {
                // Slow work: a barrier passed too early is seen returning before it ends.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                hostWorkDone = true;
            }
        }
    }
    // Atomic because the draining thread sets it while the thread waiting in Barrier reads it.
    std::atomic<bool> hostWorkDone{false};

protected:
    // Runs on whichever thread injects or calls Barrier, so it can overlap with the test thread's
    // use of the queue.
    void Signalled() override
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_work.push_back(true);
    }

private:
    std::mutex m_m;
    std::deque<bool> m_work;
};

TEST_F(VpnApiQueueTest, BarrierWaitsForWorkTheClientQueuedBeforeItsSignal)
{
    QueueingClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    Sim().InjectNotice(L"earlier", MessageType::Status, false); // the client's queue: process
    client.PushHostWork();                                      // process, host work
    std::atomic<bool> passed{false};
    std::atomic<bool> hostWorkDoneAtPass{false};
    // Barrier blocks until the client processes its marker, and this test drains on its own
    // thread, so the wait needs another one.
    std::thread waiter(
        [&]
        {
            passed = Sim().Barrier(10s); // process, host work, process
            // Read straight after Barrier returns, to capture whether the host work had ended at
            // that moment.
            hostWorkDoneAtPass = client.hostWorkDone.load();
        });
    // Waits for the barrier's signal to become the third item, for 1000 rounds of at least 1 ms.
    for (int i = 0; i < 1000 && client.Queued() < 3; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(client.Queued(), 3u);
    // The first process item runs after the marker was queued: it must not pass it.
    client.Drain();
    waiter.join();
    EXPECT_TRUE(passed);
    EXPECT_TRUE(hostWorkDoneAtPass);
    EXPECT_EQ(client.Events(), (std::vector<std::string>{"Notice earlier 2 0"}));
}

TEST_F(VpnApiQueueTest, BarrierFailsWithoutClientOrWithoutProcessing)
{
    // With no client attached there is nobody to process the marker, so the answer is false.
    EXPECT_FALSE(Sim().Barrier(1s));

    TestClient client; // never processes by itself
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    // The client is signalled but nothing calls ProcessEvents, so the 20 ms run out.
    EXPECT_FALSE(Sim().Barrier(20ms));
    client.ProcessEvents(); // the stale marker passes without a callback
    EXPECT_EQ(client.EventCount(), 0u);
}

TEST_F(VpnApiQueueTest, DetachReleasesAWaitingBarrier)
{
    TestClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    // -1 means Barrier has not returned yet, 0 that it failed, 1 that it passed.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = Sim().Barrier(30s) ? 1 : 0; });
    // The first signal can only come from the barrier, so after this the marker is queued and
    // detach meets a pending wait.
    ASSERT_TRUE(WaitUntil([&] { return !client.SignalThreads().empty(); }));
    client.detach();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

// A handler may call back into the API, and callbacks it causes come with their own
// signal and the next ProcessEvents.
TEST_F(VpnApiQueueTest, HandlersMayCallTheApiAndInjectMore)
{
    PromptDesc desc;
    desc.autoSubmit = true;
    desc.message = L"auto";
    TestClient client;
    client.onPrompt = [&](ConnectPromptInfo& p)
    {
        if (p.isAutoSubmit())
            client.UserSubmit();
        // Queued while a delivery is in progress. It must not be delivered by the ProcessEvents
        // call that is running now.
        Sim().InjectBanner(L"after");
    };
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    Sim().InjectPrompt(desc);
    // Removes the record of attach, which leaves UserSubmit from the handler as the one recorded
    // call.
    Sim().ClearCalls();
    client.ProcessEvents();
    EXPECT_EQ(client.Events(), std::vector<std::string>{"Prompt 0 auto 0"});
    ASSERT_EQ(Sim().Calls().size(), 1u);
    EXPECT_EQ(Sim().Calls()[0].name, "UserSubmit");
    // One signal for the prompt and one for the banner injected by its handler; attaching to an
    // empty queue gave none.
    EXPECT_EQ(client.SignalThreads().size(), 2u);
    client.ProcessEvents();
    EXPECT_EQ(client.Events().back(), "Banner after");
}

TEST_F(VpnApiQueueTest, ResetKeepsTheClientButEmptiesQueueAndRecords)
{
    TestClient client;
    ASSERT_TRUE(client.attach(ClientType::Gui, true, false));
    Sim().SetConnected(true);
    Sim().InjectBanner(L"gone");
    Sim().Reset();
    // Reset does not detach: the client stays attached while the set answers, the records and the
    // waiting banner are dropped.
    EXPECT_TRUE(Sim().IsAttached());
    EXPECT_TRUE(Sim().Calls().empty());
    EXPECT_FALSE(client.isConnected());
    client.ProcessEvents();
    EXPECT_EQ(client.EventCount(), 0u);
}
} // namespace

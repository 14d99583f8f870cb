// The module under load from every side at once: host threads hand over events and call
// Encrypt, Decrypt and the identity queries, other threads inject VPN callbacks (so that
// EventAvailable comes from any thread), and in the middle of the traffic the host stops
// and unregisters the module.
//
// What must hold: nothing deadlocks (every wait is bounded, and a watchdog ends the process
// if the run does not finish); every event handed over before the stop is handled exactly
// once, in the order of its thread; no event handed over after the stop is handled (the
// ones queued behind the stop item are discarded by Detach, and after Unregister
// EventNotification refuses with -10); every callback injected before the stop is
// delivered exactly once, in order; protected texts round-trip on every thread; memory is
// returned (the sanitizer builds check for leaks at exit).
//
// Each host event is a preference change whose value names its thread and number, and
// every handled one leads to exactly one recorded savePreferences call carrying that value:
// the recorded calls are the log of what was handled. Each injected callback is a status
// notice whose text names its thread and number, and its delivery to the module is the
// adapter's verbose record of that text (verbose logging is on in the fixture).
#include "tests/support/ModuleFixture.h"
#include "tests/support/PromptBuilders.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kHostThreads = 3;
constexpr int kEventsPerThread = 240;
constexpr int kInjectThreads = 2;
constexpr int kCallbacksPerThread = 160;
constexpr int kCryptoThreads = 2;
constexpr std::uint32_t kDelayPreference = 9;
constexpr std::chrono::seconds kBound{20};
constexpr std::chrono::minutes kWatchdog{4};

// How the traffic is ended.
enum class Ending
{
    StopThenUnregister,    // Stop(2), OnStopComplete, later Unregister
    UnregisterWithoutStop, // Unregister alone, which stops the module itself (-10)
    StopWithTunnel,        // Stop(0) while connected: disconnect first, the stop after
};

struct StressCase
{
    const char* name;
    Ending ending;
};

std::ostream& operator<<(std::ostream& os, const StressCase& c)
{
    return os << c.name;
}

// Where the host stands when a call starts or ends, read and written by every thread.
struct Phase
{
    std::atomic<bool> stopStarted{false};
    std::atomic<bool> quiet{false}; // from here on nothing handed over may be handled
    std::atomic<bool> unregisterReturned{false};
    std::atomic<bool> finishing{false};
};

// One event or callback as its thread saw it.
struct Sent
{
    int code = 0;
    bool beforeStop = false; // the call had returned before the stop began
    bool afterQuiet = false; // the call began after the quiet point
    bool afterUnregister = false;
};

// A point in the run that threads wait for (bounded) before they go on.
class Signal
{
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Counts the threads that reached a point, so that the controller acts once all of them
// are there: the stop and the unregistration then fall into the middle of every thread's
// traffic.
class Arrivals
{
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

std::string Tag(char kind, int thread, int number)
{
    return std::string(1, kind) + std::to_string(thread) + "-" + std::to_string(number);
}

// "<kind><thread>-<number>" back into its two numbers.
std::optional<std::pair<int, int>> Untag(char kind, const std::string& text)
{
    int thread = 0;
    int number = 0;
    char k = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%c%d-%d%c", &k, &thread, &number, &end) != 3 || k != kind)
        return std::nullopt;
    return std::make_pair(thread, number);
}

std::string PreferenceEvent(const std::string& value)
{
    return "<wdguiEvent id=\"Delay_OnSelect\"><combobox id=\"Delay\" value=\"" + value +
           "\"/></wdguiEvent>";
}

// `handled` holds, for each thread, the numbers in the order they were handled. They must
// be strictly increasing (in order, none twice), hold everything handed over before the
// stop and nothing handed over after the quiet point.
void CheckHandled(const char* what, const std::vector<std::vector<int>>& handled,
                  const std::vector<std::vector<Sent>>& sent, bool someBeforeTheStop)
{
    for (std::size_t t = 0; t < sent.size(); ++t)
    {
        SCOPED_TRACE(std::string(what) + " of thread " + std::to_string(t));
        const std::vector<int>& order = handled[t];
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) &&
                    std::adjacent_find(order.begin(), order.end()) == order.end())
            << "handled out of order or twice";
        int required = 0;
        for (std::size_t i = 0; i < sent[t].size(); ++i)
        {
            const Sent& s = sent[t][i];
            const bool wasHandled = std::binary_search(order.begin(), order.end(), int(i));
            if (s.beforeStop && s.code == PRESENTATION_OK)
            {
                ++required;
                EXPECT_TRUE(wasHandled) << "number " << i << " was handed over before the stop "
                                        << "and never handled";
            }
            if (s.afterQuiet)
            {
                EXPECT_FALSE(wasHandled) << "number " << i << " came after the stop and was "
                                         << "handled";
            }
        }
        // The stop comes in the middle: a part of the traffic was before it.
        if (someBeforeTheStop)
        {
            EXPECT_GT(required, 0);
        }
    }
}

class StressTest : public ModuleFixture, public ::testing::WithParamInterface<StressCase>
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        const PreferenceDesc delay =
            prompt_builders::Preference(kDelayPreference, L"Delay", L"Delay",
                                        PromptEntryType::Choice, L"30", {L"10", L"30", L"60"});
        Sim().SetPreferences(std::vector<std::optional<PreferenceDesc>>{delay});
    }
};

TEST_P(StressTest, EveryEventBeforeTheStopIsHandledOnceInOrderAndNoneAfterIt)
{
    const Ending ending = GetParam().ending;
    StartDisconnected();
    if (ending == Ending::StopWithTunnel)
    {
        Sim().SetConnected(true);
        Sim().InjectState(ConnectionState::Connected, ConnectionSubState::None, L"Connected");
        Settle();
    }
    // The preferences page is up and its choice is registered.
    ASSERT_EQ(Module().LookupControl("Delay_OnSelect"), ControlKind::PreferenceChange);
    TakeNotices();
    TakeCalls();

    Watchdog watchdog(kWatchdog, "stress run");
    Phase phase;
    // Host threads hand over a third of their events, wait for the stop to begin, go on to
    // two thirds, wait for the unregistration to begin, and send the rest.
    Arrivals atFirstThird;
    Arrivals atSecondThird;
    Arrivals done;
    Signal stopping;
    Signal unregistering;
    std::vector<std::vector<Sent>> events(kHostThreads, std::vector<Sent>(kEventsPerThread));
    std::vector<std::vector<Sent>> callbacks(kInjectThreads,
                                             std::vector<Sent>(kCallbacksPerThread));
    std::atomic<int> cryptoFailures{0};
    std::atomic<int> identityFailures{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kHostThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kEventsPerThread; ++i)
                {
                    if (i == kEventsPerThread / 3)
                    {
                        atFirstThird.Arrive();
                        stopping.Wait();
                    }
                    if (i == 2 * kEventsPerThread / 3)
                    {
                        atSecondThird.Arrive();
                        unregistering.Wait();
                    }
                    Sent& s = events[t][i];
                    s.afterQuiet = phase.quiet.load();
                    s.afterUnregister = phase.unregisterReturned.load();
                    s.code = Module().EventNotification(PreferenceEvent(Tag('h', t, i)).c_str());
                    s.beforeStop = !phase.stopStarted.load();
                    if (i % 16 == 0)
                        std::this_thread::yield();
                }
                done.Arrive();
            });
    for (int t = 0; t < kInjectThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kCallbacksPerThread; ++i)
                {
                    Sent& s = callbacks[t][i];
                    s.afterQuiet = phase.quiet.load();
                    const std::string tag = Tag('n', t, i);
                    Sim().InjectNotice(std::wstring(tag.begin(), tag.end()), MessageType::Status,
                                       false);
                    s.beforeStop = !phase.stopStarted.load();
                    // Callbacks that change nothing the events rely on, to vary the traffic.
                    if (i % 8 == 0)
                        Sim().InjectWMHint(WMHint::ShowConnecting, 0);
                    if (i % 11 == 0)
                        Sim().InjectStats(StatsDesc());
                }
            });
    for (int t = 0; t < kCryptoThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; !phase.finishing.load(); ++i)
                {
                    const std::string clear = "secret " + Tag('c', t, i);
                    if (DecryptForHost(EncryptForHost(clear)) != clear)
                        ++cryptoFailures;
                }
            });
    threads.emplace_back(
        [&]
        {
            while (!phase.finishing.load())
            {
                char buffer[64];
                std::uint32_t size = sizeof(buffer);
                if (Module().GetIdentity(buffer, &size) != PRESENTATION_OK ||
                    std::string(buffer) != "com.tovrin.wendral.presentation.vpn")
                    ++identityFailures;
                size = sizeof(buffer);
                if (Module().GetLabel(buffer, &size) != PRESENTATION_OK)
                    ++identityFailures;
                size = 0;
                if (Module().GetDisplayVersion(nullptr, &size) != PRESENTATION_BUFFER_TOO_SMALL ||
                    size != 11)
                    ++identityFailures;
                Module().IsUIEnabled();
                std::this_thread::yield();
            }
        });

    // The end of the traffic, in its middle.
    EXPECT_TRUE(atFirstThird.WaitFor(kHostThreads));
    const int stopsBefore = Host().StopCompleteCount();
    if (ending == Ending::UnregisterWithoutStop)
    {
        phase.stopStarted = true;
        stopping.Set();
        unregistering.Set();
        EXPECT_EQ(Module().Unregister(), PRESENTATION_WRONG_STATE);
        phase.unregisterReturned = true;
        phase.quiet = true;
    }
    else
    {
        phase.stopStarted = true;
        stopping.Set();
        const std::uint32_t reason = ending == Ending::StopWithTunnel
                                         ? PRESENTATION_STOP_DISCONNECT
                                         : PRESENTATION_STOP_KEEP_CONNECTION;
        EXPECT_EQ(Module().Stop(reason), PRESENTATION_OK);
        if (ending == Ending::StopWithTunnel)
        {
            // The stop proper follows the disconnected report.
            Sim().SetConnected(false);
            Sim().InjectState(ConnectionState::Disconnected, ConnectionSubState::None,
                              L"Disconnected");
        }
        else
        {
            phase.quiet = true;
        }
        EXPECT_TRUE(Host().WaitForStopComplete(stopsBefore + 1, kBound)) << "no OnStopComplete";
        phase.quiet = true;
        EXPECT_TRUE(atSecondThird.WaitFor(kHostThreads));
        unregistering.Set();
        EXPECT_EQ(Module().Unregister(), PRESENTATION_OK);
        phase.unregisterReturned = true;
    }
    EXPECT_TRUE(done.WaitFor(kHostThreads));
    phase.finishing = true;
    for (std::thread& thread : threads)
        thread.join();

    // Handled events, from the recorded calls.
    std::vector<std::vector<int>> handledEvents(kHostThreads);
    for (const ApiCall& call : Sim().Calls())
    {
        if (call.name != "savePreferences")
            continue;
        for (const auto& value : call.values)
        {
            if (value.first != kDelayPreference)
                continue;
            const auto tag = Untag('h', value.second);
            ASSERT_TRUE(tag && tag->first >= 0 && tag->first < kHostThreads) << value.second;
            handledEvents[tag->first].push_back(tag->second);
        }
    }
    // Delivered callbacks, from the adapter's records of their texts.
    std::vector<std::vector<int>> delivered(kInjectThreads);
    const std::string lead = "Message type '2', Notice '";
    for (const LogRecord& record : Logs())
    {
        if (record.function != "ClientIfcImpl::NoticeCB" || record.message.rfind(lead, 0) != 0)
            continue;
        const std::string text =
            record.message.substr(lead.size(), record.message.size() - lead.size() - 1);
        const auto tag = Untag('n', text);
        if (tag && tag->first >= 0 && tag->first < kInjectThreads)
            delivered[tag->first].push_back(tag->second);
    }

    CheckHandled("events", handledEvents, events, true);
    for (int t = 0; t < kHostThreads; ++t)
        for (int i = 0; i < kEventsPerThread; ++i)
        {
            const Sent& s = events[t][i];
            EXPECT_TRUE(s.code == PRESENTATION_OK || s.code == PRESENTATION_WRONG_STATE) << s.code;
            if (s.afterUnregister)
            {
                EXPECT_EQ(s.code, PRESENTATION_WRONG_STATE) << "event after Unregister queued";
            }
        }
    // A callback queued after the stop item may still be delivered: the API hands over, in
    // one ProcessEvents, everything it holds by then.
    for (auto& c : callbacks)
        for (Sent& s : c)
            s.afterQuiet = false;
    CheckHandled("callbacks", delivered, callbacks, false);

    EXPECT_EQ(Host().StopCompleteCount(),
              stopsBefore + (ending == Ending::UnregisterWithoutStop ? 0 : 1));
    EXPECT_EQ(cryptoFailures.load(), 0);
    EXPECT_EQ(identityFailures.load(), 0);
    EXPECT_FALSE(Sim().IsAttached());
    // Nothing reaches the host once it has unregistered.
    const std::size_t notices = Host().NoticeCount();
    Sim().InjectNotice(L"late", MessageType::Status, false);
    EXPECT_EQ(Module().EventNotification(PreferenceEvent("late").c_str()),
              PRESENTATION_WRONG_STATE);
    EXPECT_EQ(Host().NoticeCount(), notices);
}

const StressCase kCases[] = {
    {"StopThenUnregister", Ending::StopThenUnregister},
    {"UnregisterWithoutStop", Ending::UnregisterWithoutStop},
    {"StopWithTunnel", Ending::StopWithTunnel},
};

INSTANTIATE_TEST_SUITE_P(Endings, StressTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StressCase>& param)
                         { return std::string(param.param.name); });
} // namespace

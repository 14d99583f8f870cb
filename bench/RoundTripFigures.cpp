// End to end: the host's EventNotification of the tile's action button (disconnected, so
// the module answers with the "Transition" update and a connect request) to the resulting
// OnNotice, on the module's real worker thread; against a bare handoff between two threads
// through a mutex and a condition variable each way, the floor for any design that hands
// host events to a worker thread and notices back.
//
// Each iteration is timed by hand from the call to the host's wake-up. Untimed, the module
// then finishes its item (the connect request reaches the simulator) and both designs get a
// pause in which the other thread goes back to sleep: a user's clicks find the worker thread
// waiting, and a handoff to a thread that is still awake would be cheaper than any real one.
// The median and the 99th percentile of the iterations are reported as counters.
#include "bench/BenchUtil.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"
#include "platform/vpnapi/VpnApiSim.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench
{
namespace
{
using Clock = std::chrono::steady_clock;

const char kActionPress[] = "<wdguiEvent id=\"simple_action_btn_OnPress\">"
                            "<combobox id=\"simple_headend_combobox\" value=\"vpn.example.com\"/>"
                            "</wdguiEvent>";

void ReportLatencies(benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty())
    {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q)
    { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_us"] = at(0.50) * 1e6;
    state.counters["p99_us"] = at(0.99) * 1e6;
}

constexpr int kIterations = 2000;
constexpr std::chrono::microseconds kPause{300};

// Counts the simulator's records of connect requests (called on the worker thread).
class ConnectCounter
{
public:
    ConnectCounter()
        : m_id(VpnApiSim::Instance().AddObserver(
              [this](const ApiCall& call)
              {
                  if (call.name != "connect")
                  {
                      return;
                  }
                  {
                      const std::lock_guard<std::mutex> guard(m_mutex);
                      ++m_count;
                  }
                  m_changed.notify_all();
              }))
    {
    }
    ~ConnectCounter() { VpnApiSim::Instance().RemoveObserver(m_id); }
    ConnectCounter(const ConnectCounter&) = delete;
    ConnectCounter& operator=(const ConnectCounter&) = delete;

    std::uint64_t Count()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_count;
    }
    void WaitForCountAbove(std::uint64_t seen)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count > seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_count = 0;
    int m_id = 0;
};

void Ours(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    if (world.Module().VpnState() != ConnectionState::Disconnected)
    {
        world.SetState(4, L"Disconnected");
    }
    VpnApiSim& sim = VpnApiSim::Instance();
    ConnectCounter connects;
    std::vector<double> samples;
    samples.reserve(kIterations);
    for (auto _ : state)
    {
        const std::uint64_t seen = world.Host().NoticeCount();
        const std::uint64_t connectsSeen = connects.Count();
        const Clock::time_point start = Clock::now();
        world.Module().EventNotification(kActionPress);
        world.Host().WaitForNoticeAfter(seen);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // The connect request follows the notice on the worker thread.
        connects.WaitForCountAbove(connectsSeen);
        std::this_thread::sleep_for(kPause);
    }
    sim.ClearCalls();
    ReportLatencies(state, samples);
}

// The worker thread's share: the same item handled by OnEventNotify on the measuring
// thread itself (warm caches, no thread handoff), up to the end of the connect request.
void OursHandlerOnly(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    if (world.Module().VpnState() != ConnectionState::Disconnected)
    {
        world.SetState(4, L"Disconnected");
    }
    const std::string text = kActionPress;
    const AllocScope scope;
    std::size_t round = 0;
    for (auto _ : state)
    {
        world.Module().OnEventNotify(text);
        if (++round % 4096 == 0)
        {
            state.PauseTiming();
            VpnApiSim::Instance().ClearCalls();
            state.ResumeTiming();
        }
    }
    ReportAllocations(state, scope);
    VpnApiSim::Instance().ClearCalls();
}

// The same after the pause that the end-to-end iterations take: how much of the round trip
// is the handler meeting cold caches rather than the handoff.
void OursHandlerAfterPause(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    if (world.Module().VpnState() != ConnectionState::Disconnected)
    {
        world.SetState(4, L"Disconnected");
    }
    const std::string text = kActionPress;
    std::vector<double> samples;
    samples.reserve(kIterations);
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        world.Module().OnEventNotify(text);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        std::this_thread::sleep_for(kPause);
    }
    VpnApiSim::Instance().ClearCalls();
    ReportLatencies(state, samples);
}

// The floor: one thread hands a copy of the text to another through a mutex, a condition
// variable and a deque, the other takes it and answers through a second mutex and
// condition variable, which the first waits on.
class Handoff
{
public:
    Handoff() : m_worker([this] { Run(); }) {}
    ~Handoff()
    {
        {
            const std::lock_guard<std::mutex> guard(m_inMutex);
            m_stop = true;
        }
        m_inChanged.notify_one();
        m_worker.join();
    }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    void Send(const char* text)
    {
        {
            const std::lock_guard<std::mutex> guard(m_inMutex);
            m_items.emplace_back(text);
        }
        m_inChanged.notify_one();
    }
    std::uint64_t Answers()
    {
        const std::lock_guard<std::mutex> guard(m_outMutex);
        return m_answers;
    }
    void WaitForAnswerAfter(std::uint64_t seen)
    {
        std::unique_lock<std::mutex> lock(m_outMutex);
        m_outChanged.wait(lock, [&] { return m_answers > seen; });
    }

private:
    void Run()
    {
        for (;;)
        {
            std::string item;
            {
                std::unique_lock<std::mutex> lock(m_inMutex);
                m_inChanged.wait(lock, [&] { return m_stop || !m_items.empty(); });
                if (m_stop)
                {
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            benchmark::DoNotOptimize(item.data());
            {
                const std::lock_guard<std::mutex> guard(m_outMutex);
                ++m_answers;
            }
            m_outChanged.notify_all();
        }
    }

    std::mutex m_inMutex;
    std::condition_variable m_inChanged;
    std::deque<std::string> m_items;
    bool m_stop = false;
    std::mutex m_outMutex;
    std::condition_variable m_outChanged;
    std::uint64_t m_answers = 0;
    std::thread m_worker;
};

void Floor(benchmark::State& state)
{
    Handoff handoff;
    std::vector<double> samples;
    samples.reserve(kIterations);
    for (auto _ : state)
    {
        const std::uint64_t seen = handoff.Answers();
        const Clock::time_point start = Clock::now();
        handoff.Send(kActionPress);
        handoff.WaitForAnswerAfter(seen);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        std::this_thread::sleep_for(kPause);
    }
    ReportLatencies(state, samples);
}
} // namespace

std::function<void()> RoundTripOperation(const std::string& name)
{
    if (name != "round_trip/ours_handler_only")
    {
        return {};
    }
    BenchWorld& world = BenchWorld::Get();
    if (world.Module().VpnState() != ConnectionState::Disconnected)
    {
        world.SetState(4, L"Disconnected");
    }
    CVpnQuorlin* module = &world.Module();
    return [module] { module->OnEventNotify(kActionPress); };
}

void RegisterRoundTripFigures()
{
    benchmark::RegisterBenchmark("round_trip/ours", Ours)
        ->UseManualTime()
        ->Iterations(kIterations)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("round_trip/ours_handler_only", OursHandlerOnly)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("round_trip/ours_handler_after_pause", OursHandlerAfterPause)
        ->UseManualTime()
        ->Iterations(kIterations)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("round_trip/mutex_cv_floor", Floor)
        ->UseManualTime()
        ->Iterations(kIterations)
        ->Unit(benchmark::kMicrosecond);
}
} // namespace bench

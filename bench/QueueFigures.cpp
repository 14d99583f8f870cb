// Queue: 1, 4 and 8 producer threads push work items while the one consumer takes them, on
// the module's EventQueue (an item allocated per push, a list under the queue's lock, the
// event set on every push) and on a bare std::mutex + std::deque + condition variable
// holding the items by value. Each iteration starts the threads, moves 40,000 items and
// joins them; the same thread overhead is in both.
#include "bench/BenchUtil.h"
#include "bench/Figures.h"
#include "vpn/Quorlin/EventQueue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench
{
namespace
{
constexpr std::size_t kItemsPerIteration = 40000;

struct BareItem
{
    std::int32_t type = 0;
    std::string payload;
};

class BareQueue
{
public:
    void Push(std::int32_t type)
    {
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            m_items.push_back(BareItem{type, std::string()});
        }
        m_changed.notify_one();
    }
    BareItem Pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_items.empty(); });
        BareItem item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BareItem> m_items;
};

template <class Queue, class PopOne> void Run(benchmark::State& state, Queue& queue, PopOne popOne)
{
    const auto producers = static_cast<std::size_t>(state.range(0));
    const std::size_t perProducer = kItemsPerIteration / producers;
    const std::size_t total = perProducer * producers;
    for (auto _ : state)
    {
        std::thread consumer(
            [&]
            {
                for (std::size_t i = 0; i < total; ++i)
                {
                    popOne();
                }
            });
        std::vector<std::thread> threads;
        threads.reserve(producers);
        for (std::size_t p = 0; p < producers; ++p)
        {
            threads.emplace_back(
                [&]
                {
                    for (std::size_t i = 0; i < perProducer; ++i)
                    {
                        queue.Push(ProcessApiEvents);
                    }
                });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        consumer.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(total));
    state.counters["items"] = static_cast<double>(total);
}

void Ours(benchmark::State& state)
{
    EventQueue queue;
    Require(queue.IsUsable(), "the event queue has no event");
    Run(state, queue,
        [&]
        {
            std::unique_ptr<EventQueueItem> item = queue.Pop();
            benchmark::DoNotOptimize(item.get());
        });
}

void Bare(benchmark::State& state)
{
    BareQueue queue;
    Run(state, queue,
        [&]
        {
            BareItem item = queue.Pop();
            benchmark::DoNotOptimize(item.type);
        });
}
} // namespace

void RegisterQueueFigures()
{
    for (const int producers : {1, 4, 8})
    {
        benchmark::RegisterBenchmark("queue/ours", Ours)
            ->Arg(producers)
            ->ArgName("producers")
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("queue/mutex_deque", Bare)
            ->Arg(producers)
            ->ArgName("producers")
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}
} // namespace bench

// Queue: 1, 4 and 8 producer threads push work items while the one consumer takes them, on
// the module's EventQueue (an item allocated per push and linked through itself, the event
// set by a push onto an empty list), on a bare std::mutex + std::deque + condition variable
// holding the items by value (no allocation an item: what a queue of another design could
// do, not this one), and on the design's floor: a bare std::mutex + condition variable over
// a list linked through heap-allocated items (one allocation an item, woken by a push onto
// an empty list, as EventQueue). Each iteration starts the threads, moves 40,000 items and
// joins them; the same thread overhead is in all three.
#include "bench/BenchUtil.h"
#include "bench/Figures.h"
#include "vpn/Quorlin/EventQueue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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

// The design's floor: what one heap allocation an item, a list through the items and a wake
// on a push onto an empty list cost with the standard library's mutex and condition variable.
class FloorQueue
{
public:
    struct Item
    {
        std::int32_t type = 0;
        std::string payload;
        Item* next = nullptr;
    };

    ~FloorQueue()
    {
        while (m_first != nullptr)
        {
            const std::unique_ptr<Item> item(m_first);
            m_first = item->next;
        }
    }
    void Push(std::int32_t type)
    {
        auto item = std::make_unique<Item>();
        item->type = type;
        bool wasEmpty = false;
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            wasEmpty = m_first == nullptr;
            (wasEmpty ? m_first : m_last->next) = item.get();
            m_last = item.release();
        }
        if (wasEmpty)
        {
            m_changed.notify_one();
        }
    }
    std::unique_ptr<Item> Pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_first != nullptr; });
        std::unique_ptr<Item> item(m_first);
        m_first = item->next;
        if (m_first == nullptr)
        {
            m_last = nullptr;
        }
        return item;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Item* m_first = nullptr;
    Item* m_last = nullptr;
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
void Floor(benchmark::State& state)
{
    FloorQueue queue;
    Run(state, queue,
        [&]
        {
            std::unique_ptr<FloorQueue::Item> item = queue.Pop();
            benchmark::DoNotOptimize(item.get());
        });
}

// One driver operation: kQueueDriverItems pushed, then popped, on the calling thread (no
// wait: the list is never empty when popped).
template <class Queue, class PopOne> std::function<void()> Driven(PopOne popOne)
{
    auto queue = std::make_shared<Queue>();
    return [queue, popOne]
    {
        for (std::size_t i = 0; i < kQueueDriverItems; ++i)
        {
            queue->Push(ProcessApiEvents);
        }
        for (std::size_t i = 0; i < kQueueDriverItems; ++i)
        {
            popOne(*queue);
        }
    };
}
} // namespace

std::function<void()> QueueOperation(const std::string& name)
{
    if (name == "queue/ours")
    {
        return Driven<EventQueue>([](EventQueue& queue)
                                  { benchmark::DoNotOptimize(queue.Pop().get()); });
    }
    if (name == "queue/mutex_deque")
    {
        return Driven<BareQueue>([](BareQueue& queue)
                                 { benchmark::DoNotOptimize(queue.Pop().type); });
    }
    if (name == "queue/mutex_list_floor")
    {
        return Driven<FloorQueue>([](FloorQueue& queue)
                                  { benchmark::DoNotOptimize(queue.Pop().get()); });
    }
    return {};
}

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
        benchmark::RegisterBenchmark("queue/mutex_list_floor", Floor)
            ->Arg(producers)
            ->ArgName("producers")
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}
} // namespace bench

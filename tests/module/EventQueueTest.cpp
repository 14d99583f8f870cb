// The work queue and the worker thread: arrival order, the stop item ending the thread,
// unknown kinds, waking on a push from another thread.
#include "tests/support/ModuleFixture.h"

#include <future>
#include <string>

namespace
{
using namespace std::chrono_literals;

TEST(EventQueueTest, ItemsComeOutInPushOrderEachOnce)
{
    EventQueue queue;
    ASSERT_TRUE(queue.IsUsable());
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(queue.Push(UiEvent, std::to_string(i)));
    }
    EXPECT_EQ(queue.Size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        std::unique_ptr<EventQueueItem> item = queue.Pop();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, UiEvent);
        EXPECT_EQ(item->payload, std::to_string(i));
    }
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(EventQueueTest, ClearDiscardsEverything)
{
    EventQueue queue;
    queue.Push(ProcessApiEvents);
    queue.Push(UiEvent, "<wdguiEvent/>");
    queue.Push(StopProcessing);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(queue.Push(std::unique_ptr<EventQueueItem>()));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(EventQueueTest, PopWaitsForAPushFromAnotherThread)
{
    EventQueue queue;
    auto popped = std::async(std::launch::async, [&queue] { return queue.Pop(); });
    // Whether the consumer already waits or not, the push must reach it.
    EXPECT_EQ(popped.wait_for(50ms), std::future_status::timeout);
    queue.Push(DisconnectReason1);
    ASSERT_EQ(popped.wait_for(5s), std::future_status::ready);
    std::unique_ptr<EventQueueItem> item = popped.get();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, DisconnectReason1);
    EXPECT_TRUE(item->payload.empty());
}

// The worker thread over a queue of the test's own, with a module that was never started:
// a stop item calls Detach (which logs that no API is attached) and ends the thread.
class ProcessorTest : public ModuleFixture
{
protected:
    int DetachRecords() const
    {
        return CountLog("API is not attached. Unregister() may have been called before Stop() "
                        "operation was complete.");
    }
};

TEST_F(ProcessorTest, StopItemEndsTheThreadAndWhatFollowsStaysUnhandled)
{
    EventQueue queue;
    CEventQueueProcessor processor(&Module(), &queue);
    queue.Push(7, "ignored");     // an unknown kind: taken and discarded
    queue.Push(ProcessApiEvents); // no API object: nothing to do
    queue.Push(StopProcessing);
    queue.Push(UiEvent, "not xml"); // behind the stop: never handled
    ASSERT_EQ(processor.Start(), 0u);
    std::uint32_t exitCode = 1;
    const std::uint32_t rc = processor.WaitForCompletion(exitCode, 5000);
    ASSERT_TRUE(rc == 0 || rc == CTHREAD_ALREADY_ENDED) << std::hex << rc;
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(DetachRecords(), 1);
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(CountLog("VPN Quorlin could not validate an incoming event notification."), 0);
}

TEST_F(ProcessorTest, UnknownKindsAndEventsAreHandledInOrderBeforeTheStop)
{
    EventQueue queue;
    CEventQueueProcessor processor(&Module(), &queue);
    queue.Push(-1);
    queue.Push(5, "x");
    queue.Push(UiEvent, "not xml");
    queue.Push(7);
    queue.Push(UiEvent, "still not xml");
    queue.Push(StopProcessing);
    ASSERT_EQ(processor.Start(), 0u);
    std::uint32_t exitCode = 1;
    processor.WaitForCompletion(exitCode, 5000);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(queue.Size(), 0u);
    // The dispatcher refuses both events (not attached) before the stop is taken.
    const std::vector<LogRecord> logs = Logs();
    std::vector<std::string> order;
    for (const LogRecord& r : logs)
        if (r.function == "CVpnQuorlin::OnEventNotify" || r.function == "CVpnQuorlin::Detach")
            order.push_back(r.function);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "CVpnQuorlin::OnEventNotify");
    EXPECT_EQ(order[1], "CVpnQuorlin::OnEventNotify");
    EXPECT_EQ(order[2], "CVpnQuorlin::Detach");
}

TEST_F(ProcessorTest, SeveralProcessEventsItemsEachDeliverWhatWaits)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    for (int i = 0; i < 5; ++i)
        Sim().InjectNotice(L"n" + std::to_wstring(i), MessageType::Status, false);
    for (int i = 0; i < 3; ++i)
        Module().HandleEventAvailable(); // extra signals find nothing more to deliver
    Settle();
    std::vector<std::string> verbose;
    for (const LogRecord& r : Logs())
        if (r.verbose)
            verbose.push_back(r.message);
    ASSERT_EQ(verbose.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(verbose[static_cast<std::size_t>(i)],
                  "Message type '2', Notice 'n" + std::to_string(i) + "'");
    }
}

TEST_F(ProcessorTest, AThreadThatEndsWithoutAStopSaysSo)
{
    // A wake whose item is gone again by the time the worker thread looks: the wait comes
    // back with nothing queued and the thread ends without a stop. Whether a round's item
    // is taken first or cleared first is up to the threads; the rounds go on until one
    // ends the thread.
    EventQueue queue;
    CEventQueueProcessor processor(&Module(), &queue);
    ASSERT_EQ(processor.Start(), 0u);
    std::uint32_t exitCode = 1;
    std::uint32_t rc = CTHREAD_WAIT_TIMEOUT;
    for (int round = 0; round < 100000 && rc == CTHREAD_WAIT_TIMEOUT; ++round)
    {
        queue.Push(7);
        queue.Clear();
        rc = processor.WaitForCompletion(exitCode, 0);
    }
    if (rc == CTHREAD_WAIT_TIMEOUT)
    {
        queue.Push(StopProcessing);
        processor.WaitForCompletion(exitCode, 5000);
        GTEST_SKIP() << "no round ended the thread";
    }
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(
        HasLog(LOG_ERROR, "Event queue processor ended without a stop item (exit code 0)."));
    EXPECT_EQ(DetachRecords(), 0);
}
} // namespace

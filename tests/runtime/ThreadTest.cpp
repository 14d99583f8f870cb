#include "platform/runtime/CAppLog.h"
#include "platform/runtime/CCEvent.h"
#include "platform/runtime/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr std::uint32_t kBound = 60000;

// What a test thread shares with the test; outlives the thread object, so that a thread
// given up by StaticKill still has it.
struct Shared
{
    std::uint32_t rc = 0;
    CCEvent release{rc, nullptr, -1, nullptr};
    CCEvent started{rc, nullptr, -1, nullptr};
    CCEvent done{rc, nullptr, -1, nullptr};
    std::atomic<int> runs{0};
    std::atomic<bool> wasCurrent{false};
    std::atomic<std::uint32_t> waitOnSelf{0};
    bool block = false;
    std::uint32_t exitCode = 0;
};

class TestThread : public CThread
{
public:
    explicit TestThread(Shared& shared) : CThread(0), m_shared(shared) {}

    std::uint32_t Run() override
    {
        ++m_shared.runs;
        m_shared.wasCurrent = IsCurrentThread();
        std::uint32_t ignored = 0;
        m_shared.waitOnSelf = WaitForCompletion(ignored, 0);
        m_shared.started.SetEvent();
        if (m_shared.block)
            m_shared.release.WaitEvent(kNoLimit);
        const std::uint32_t code = m_shared.exitCode + static_cast<std::uint32_t>(m_shared.runs);
        m_shared.done.SetEvent();
        return code;
    }

private:
    Shared& m_shared;
};

class Thread : public ::testing::Test
{
protected:
    // A failed check must not leave the destructor waiting for a blocked body.
    void TearDown() override { m_shared.release.SetEvent(); }

    Shared m_shared;
    TestThread m_thread{m_shared};
};

TEST_F(Thread, WaitOnNeverStartedReturnsAtOnce)
{
    std::uint32_t code = 123;
    EXPECT_EQ(m_thread.WaitForCompletion(code), CTHREAD_ALREADY_ENDED);
    EXPECT_EQ(m_thread.WaitForCompletion(code, 0), CTHREAD_ALREADY_ENDED);
    EXPECT_FALSE(m_thread.IsCurrentThread());
}

TEST_F(Thread, RunsAndReportsItsExitCode)
{
    m_shared.exitCode = 40;
    ASSERT_EQ(m_thread.Start(), 0u);
    std::uint32_t code = 0;
    EXPECT_EQ(m_thread.WaitForCompletion(code), 0u);
    EXPECT_EQ(code, 41u);
    EXPECT_TRUE(m_shared.wasCurrent.load());
    EXPECT_FALSE(m_thread.IsCurrentThread());
    EXPECT_EQ(m_shared.waitOnSelf.load(), CTHREAD_WAIT_ON_SELF);
    // Waiting again: the thread has already ended.
    EXPECT_EQ(m_thread.WaitForCompletion(code), CTHREAD_ALREADY_ENDED);
    EXPECT_EQ(m_thread.WaitForCompletion(code, 0), CTHREAD_ALREADY_ENDED);
}

TEST_F(Thread, CanBeStartedAgainAfterItEnded)
{
    std::uint32_t code = 0;
    ASSERT_EQ(m_thread.Start(), 0u);
    ASSERT_EQ(m_thread.WaitForCompletion(code), 0u);
    ASSERT_EQ(m_thread.Start(), 0u);
    ASSERT_EQ(m_thread.WaitForCompletion(code), 0u);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(m_shared.runs.load(), 2);
}

TEST_F(Thread, EndedButNotWaitedForMayStartAgain)
{
    ASSERT_EQ(m_thread.Start(), 0u);
    ASSERT_EQ(m_shared.done.WaitEvent(kBound), 0u);
    std::uint32_t code = 0;
    // The body has returned or is about to; a bounded wait makes sure it has.
    ASSERT_EQ(m_thread.WaitForCompletion(code, kBound), 0u);
    ASSERT_EQ(m_thread.Start(), 0u);
    EXPECT_EQ(m_thread.WaitForCompletion(code), 0u);
    EXPECT_EQ(m_shared.runs.load(), 2);
}

TEST_F(Thread, StartWhileRunningFailsAndTimedWaitTimesOut)
{
    m_shared.block = true;
    ASSERT_EQ(m_thread.Start(), 0u);
    ASSERT_EQ(m_shared.started.WaitEvent(kBound), 0u);
    EXPECT_EQ(m_thread.Start(), CTHREAD_START_FAILED);
    std::uint32_t code = 0;
    EXPECT_EQ(m_thread.WaitForCompletion(code, 0), CTHREAD_WAIT_TIMEOUT);
    EXPECT_EQ(m_thread.WaitForCompletion(code, 20), CTHREAD_WAIT_TIMEOUT);
    m_shared.release.SetEvent();
    EXPECT_EQ(m_thread.WaitForCompletion(code, kBound), 0u);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(m_shared.runs.load(), 1);
}

// A body that uses no member of its object: only such a thread may still be running when
// the base destructor is reached.
Shared* g_memberless = nullptr;

class MemberlessThread : public CThread
{
public:
    MemberlessThread() : CThread(0) {}
    std::uint32_t Run() override
    {
        g_memberless->started.SetEvent();
        g_memberless->release.WaitEvent(kNoLimit);
        g_memberless->done.SetEvent();
        return 0;
    }
};

TEST(CThreadLifetime, DestructorWaitsForTheThread)
{
    Shared shared;
    g_memberless = &shared;
    std::thread releaser;
    {
        MemberlessThread thread;
        ASSERT_EQ(thread.Start(), 0u);
        ASSERT_EQ(shared.started.WaitEvent(kBound), 0u);
        // Released a little later, so that the destructor is likely to find it running.
        releaser = std::thread(
            [&shared]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                shared.release.SetEvent();
            });
    }
    EXPECT_EQ(shared.done.WaitEvent(0), 0u);
    releaser.join();
    g_memberless = nullptr;
}

TEST(CThreadLifetime, StaticKillGivesUpOnTheThread)
{
    auto shared = std::make_shared<Shared>();
    shared->block = true;
    auto thread = std::make_unique<TestThread>(*shared);
    ASSERT_EQ(thread->Start(), 0u);
    ASSERT_EQ(shared->started.WaitEvent(kBound), 0u);
    thread->StaticKill();
    std::uint32_t code = 0;
    EXPECT_EQ(thread->WaitForCompletion(code), CTHREAD_ALREADY_ENDED);
    // Let the given-up body finish before its object goes.
    shared->release.SetEvent();
    ASSERT_EQ(shared->done.WaitEvent(kBound), 0u);
    thread.reset();
}

// A body that throws ends its thread: the exit code says so, and a record says that the
// thread is gone, so that a thread that stops working never does so silently.
class ThrowingThread : public CThread
{
public:
    ThrowingThread() : CThread(0) {}
    ~ThrowingThread() override
    {
        std::uint32_t code = 0;
        WaitForCompletion(code);
    }
    std::uint32_t Run() override { throw std::runtime_error("body failed"); }
};

TEST(CThreadLifetime, ABodyThatThrowsEndsWithARecordAndExitCodeAllOnes)
{
    std::mutex mutex;
    std::vector<LogRecord> records;
    const int sink = CAppLog::AddSink(
        [&](const LogRecord& r)
        {
            std::lock_guard<std::mutex> lock(mutex);
            records.push_back(r);
        });
    CAppLog::SetStderrEnabled(false);
    ThrowingThread thread;
    ASSERT_EQ(thread.Start(), 0u);
    std::uint32_t code = 0;
    EXPECT_EQ(thread.WaitForCompletion(code, kBound), 0u);
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CAppLog::RemoveSink(sink);
    CAppLog::SetStderrEnabled(true);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, "CThread::Run");
    EXPECT_EQ(records[0].importance, LOG_ERROR);
    EXPECT_EQ(records[0].message, "Thread ended by an exception (exit code 0xFFFFFFFF).");
}
} // namespace

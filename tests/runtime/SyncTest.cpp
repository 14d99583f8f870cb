/*
 * Exercises CCEvent and CManualLock, partly with real threads. The event tests share a fixture
 * whose event starts unset, and compare the codes that setting, resetting and waiting return,
 * where 0 is success. The lock tests let a second thread try the lock, because its owner would get
 * in again anyway.
 */
#include "platform/runtime/CCEvent.h"
#include "platform/runtime/CManualLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;
// A bound for waits that must succeed; never reached unless the code under test is broken.
constexpr std::uint32_t kBound = 60000;

class Event : public ::testing::Test
{
protected:
    std::uint32_t m_rc = 1;
    // Must stay declared after m_rc: members are built in declaration order and the constructor
    // reports through m_rc. Starting that at 1 shows that success really writes 0.
    CCEvent m_event{m_rc, nullptr, -1, nullptr};
};

TEST_F(Event, ConstructionSucceeds)
{
    EXPECT_EQ(m_rc, 0u);
}

TEST_F(Event, StartsUnsetAndTimesOut)
{
    EXPECT_EQ(m_event.WaitEvent(0), CCEVENT_WAIT_TIMEOUT);
}

TEST_F(Event, SetBeforeWaitIsNotLost)
{
    ASSERT_EQ(m_event.SetEvent(true), 0u);
    EXPECT_EQ(m_event.WaitEvent(kNoLimit, false, false), 0u);
    // Manual reset: it stays set for every later wait.
    EXPECT_EQ(m_event.WaitEvent(0), 0u);
}

TEST_F(Event, ResetClearsIt)
{
    m_event.SetEvent();
    ASSERT_EQ(m_event.ResetEvent(), 0u);
    EXPECT_EQ(m_event.WaitEvent(0), CCEVENT_WAIT_TIMEOUT);
    EXPECT_EQ(m_event.WaitEvent(10), CCEVENT_WAIT_TIMEOUT);
}

TEST_F(Event, SetWakesEveryWaiter)
{
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    // A waiter may reach WaitEvent only after SetEvent; it still gets through because the event
    // stays set.
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&]
            {
                if (m_event.WaitEvent(kNoLimit) == 0)
                    ++woken;
            });
    m_event.SetEvent(true);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST_F(Event, SetFromAnotherThreadEndsABoundedWait)
{
    std::thread setter([this] { m_event.SetEvent(); });
    EXPECT_EQ(m_event.WaitEvent(kBound), 0u);
    setter.join();
}

TEST(CCEventConstruction, SystemHandlesAreNotSupported)
{
    int dummy = 0;
    std::uint32_t rc = 0;
    const CCEvent named(rc, nullptr, -1, "name");
    EXPECT_NE(rc, 0u);
    rc = 0;
    const CCEvent wrapped(rc, &dummy, 1, nullptr);
    EXPECT_NE(rc, 0u);
}

// Gives the lock back before the thread ends, so asking does not change who holds it. The join
// makes reading taken free of races.
bool TryLockElsewhere(CManualLock& lock)
{
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = lock.TryLock();
            if (taken)
                lock.Unlock();
        });
    other.join();
    return taken;
}

TEST(CManualLock, IsReentrantForItsOwner)
{
    CManualLock lock(500);
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(TryLockElsewhere(lock));
    // Two Lock calls and one TryLock need three Unlocks; after two, other threads are still
    // refused.
    lock.Unlock();
    lock.Unlock();
    EXPECT_FALSE(TryLockElsewhere(lock));
    lock.Unlock();
    EXPECT_TRUE(TryLockElsewhere(lock));
}

TEST(CManualLock, HolderStepsOutAndBackIn)
{
    CManualLock lock(500);
    {
        CLockHolder holder(lock);
        EXPECT_FALSE(TryLockElsewhere(lock));
        holder.Unlock();
        EXPECT_TRUE(TryLockElsewhere(lock));
        holder.Unlock(); // a second step out is harmless
        holder.Relock();
        EXPECT_FALSE(TryLockElsewhere(lock));
    }
    EXPECT_TRUE(TryLockElsewhere(lock));
}
} // namespace

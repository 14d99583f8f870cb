// A manual-reset event: the flag stays set until ResetEvent, so a SetEvent that comes
// before the wait is never lost.
#include "platform/runtime/CCEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

constexpr std::uint32_t CCEVENT_INVALID_ARGUMENT = 0xFE350003u;

struct CCEvent::State
{
    std::mutex mutex;
    std::condition_variable cv;
    bool set = false;
};

CCEvent::CCEvent(std::uint32_t& rc, void* handle, int handleType, const char* name)
    : m_state(std::make_unique<State>())
{
    // Named and wrapped system events are not needed by any user of this stand-in.
    rc = (handle == nullptr && handleType == -1 && name == nullptr) ? 0 : CCEVENT_INVALID_ARGUMENT;
}

CCEvent::~CCEvent() = default;

std::uint32_t CCEvent::SetEvent(bool broadcast)
{
    // Notified under the lock: a waiter that wakes may destroy the event at once, which
    // must not happen while this call still uses the condition variable.
    std::lock_guard<std::mutex> guard(m_state->mutex);
    m_state->set = true;
    if (broadcast)
        m_state->cv.notify_all();
    else
        m_state->cv.notify_one();
    return 0;
}

std::uint32_t CCEvent::ResetEvent()
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    m_state->set = false;
    return 0;
}

std::uint32_t CCEvent::WaitEvent(std::uint32_t timeoutMs, bool /*alertable*/,
                                 bool /*processMessages*/)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (timeoutMs == 0xFFFFFFFFu)
    {
        m_state->cv.wait(lock, [this] { return m_state->set; });
        return 0;
    }
    const bool set = m_state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return m_state->set; });
    return set ? 0 : CCEVENT_WAIT_TIMEOUT;
}

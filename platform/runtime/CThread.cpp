// CThread over std::thread. The completion flag lives in a block shared with the running
// thread, so that a thread given up by StaticKill never writes into a freed object once
// its Run has returned.
#include "platform/runtime/CThread.h"

#include "platform/runtime/CAppLog.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace
{
struct Completion
{
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::uint32_t exitCode = 0;
};

constexpr std::uint32_t EXIT_CODE_ON_EXCEPTION = 0xFFFFFFFFu;

void LogEndedByException(std::uint32_t exitCode) noexcept
{
    try
    {
        WENDRAL_LOG(LOG_ERROR, "CThread::Run", "platform/runtime/CThread",
                    "Thread ended by an exception (exit code 0x%08X).",
                    static_cast<unsigned>(exitCode));
    }
    catch (...)
    {
        // Out of memory even for the record: the exit code is all that is left.
    }
}
} // namespace

struct CThread::State
{
    // Guards the members below; never held while waiting for the thread.
    std::mutex mutex;
    std::thread thread;
    std::thread::id id;
    std::shared_ptr<Completion> completion;
};

CThread::CThread(int /*flags*/) : m_state(std::make_unique<State>()) {}

CThread::~CThread()
{
    // By now a subclass's own members are gone; a subclass whose Run uses them must wait
    // in its own destructor. This wait is the last resort that keeps std::thread from
    // terminating the process.
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        thread = std::move(m_state->thread);
    }
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // destroyed by its own Run: nothing to wait for
    else
        thread.join();
}

std::uint32_t CThread::Start()
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    if (m_state->thread.joinable())
    {
        bool finished = false;
        {
            std::lock_guard<std::mutex> done(m_state->completion->mutex);
            finished = m_state->completion->finished;
        }
        if (!finished)
            return CTHREAD_START_FAILED;
        // Ended but not yet waited for: its last steps take no lock of ours.
        m_state->thread.join();
    }
    std::shared_ptr<Completion> completion;
    try
    {
        // The thread's shared block and the thread itself are made here: without memory or
        // without a thread the start fails with a code, as the contract of Start says.
        completion = std::make_shared<Completion>();
        m_state->thread = std::thread(
            [this, completion]
            {
                std::uint32_t code = EXIT_CODE_ON_EXCEPTION;
                try
                {
                    code = Run();
                }
                catch (...)
                {
                    // Nothing may leave a thread body; the exit code tells of the failure,
                    // and the record tells that the thread is gone.
                    LogEndedByException(code);
                }
                std::lock_guard<std::mutex> done(completion->mutex);
                completion->exitCode = code;
                completion->finished = true;
                completion->cv.notify_all();
            });
    }
    catch (const std::exception&)
    {
        return CTHREAD_START_FAILED;
    }
    m_state->id = m_state->thread.get_id();
    m_state->completion = std::move(completion);
    return 0;
}

std::uint32_t CThread::WaitForCompletion(std::uint32_t& exitCode, std::uint32_t timeoutMs)
{
    std::thread thread;
    std::shared_ptr<Completion> completion;
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        // Checked first: the owner may already have taken the thread out to join it.
        if (m_state->id == std::this_thread::get_id())
            return CTHREAD_WAIT_ON_SELF;
        if (!m_state->thread.joinable())
        {
            if (m_state->completion)
            {
                // A thread given up by StaticKill may still be writing it.
                std::lock_guard<std::mutex> done(m_state->completion->mutex);
                exitCode = m_state->completion->exitCode;
            }
            return CTHREAD_ALREADY_ENDED;
        }
        completion = m_state->completion;
    }
    if (timeoutMs != CTHREAD_INFINITE)
    {
        std::unique_lock<std::mutex> lock(completion->mutex);
        if (!completion->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&completion] { return completion->finished; }))
            return CTHREAD_WAIT_TIMEOUT;
    }
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        thread = std::move(m_state->thread);
    }
    if (thread.joinable())
        thread.join();
    {
        // A later thread of the process may be given the same id.
        std::lock_guard<std::mutex> guard(m_state->mutex);
        if (!m_state->thread.joinable())
            m_state->id = std::thread::id();
    }
    std::lock_guard<std::mutex> done(completion->mutex);
    exitCode = completion->exitCode;
    return 0;
}

void CThread::StaticKill()
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    if (m_state->thread.joinable())
        m_state->thread.detach();
}

bool CThread::IsCurrentThread() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->completion && m_state->id == std::this_thread::get_id();
}

CThread* CThread::Clone()
{
    return nullptr;
}

void CThread::Destroy()
{
    delete this;
}

// CThread: a thread object over std::thread. A thread object can be started again after
// its thread ended; waiting on one that never started or already ended returns at once.
//
// Threads: Start, WaitForCompletion and StaticKill are called by the owner's thread (any
// thread but the thread itself); Run runs on the new thread. An exception that leaves Run
// ends the thread with the exit code 0xFFFFFFFF and an error record ("CThread::Run").
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstdint>
#include <memory>

// WaitForCompletion: the thread had already ended (or never ran); a success.
constexpr std::uint32_t CTHREAD_ALREADY_ENDED = 0xFE34000Du;
// WaitForCompletion: the time limit passed before the thread ended.
constexpr std::uint32_t CTHREAD_WAIT_TIMEOUT = 0xFE340010u;
// Start: the thread is running already, or could not be created.
constexpr std::uint32_t CTHREAD_START_FAILED = 0xFE340011u;
// WaitForCompletion: called on the thread itself, which cannot wait for its own end.
constexpr std::uint32_t CTHREAD_WAIT_ON_SELF = 0xFE340012u;
// No time limit.
constexpr std::uint32_t CTHREAD_INFINITE = 0xFFFFFFFFu;

class IRunnable
{
public:
    // The thread body; its result is the thread's exit code.
    virtual std::uint32_t Run() = 0;

protected:
    ~IRunnable() = default;
};

class WENDRAL_RUNTIME_API CThread : public IRunnable
{
public:
    explicit CThread(int flags);
    // Waits for a thread still running (detaches it when called on that thread). The
    // subclass's members are gone by then: a subclass whose Run uses them waits in its own
    // destructor.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // 0 when the thread was started; CTHREAD_START_FAILED when it is still running.
    std::uint32_t Start();
    // 0 when the thread ended within the limit (exitCode set), CTHREAD_ALREADY_ENDED when
    // it had ended before or never started, CTHREAD_WAIT_TIMEOUT when the limit passed.
    std::uint32_t WaitForCompletion(std::uint32_t& exitCode,
                                    std::uint32_t timeoutMs = CTHREAD_INFINITE);
    // Gives up on a thread that does not end: it is detached and left to finish alone.
    void StaticKill();
    // True on the thread that this object runs.
    bool IsCurrentThread() const;

    // Platform slots. Clone makes no copies here (null); Destroy deletes an object that
    // was made with new.
    virtual CThread* Clone();
    virtual void Destroy();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

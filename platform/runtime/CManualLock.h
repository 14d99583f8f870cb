// CManualLock: a re-entrant mutex (the owning thread may lock it again).
//
// Threads: any thread; Unlock only by the owner.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <mutex>

class WENDRAL_RUNTIME_API CManualLock
{
public:
    // The spin count is accepted for the platform's sake and not used.
    explicit CManualLock(unsigned spinCount);
    CManualLock(const CManualLock&) = delete;
    CManualLock& operator=(const CManualLock&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    std::recursive_mutex m_mutex;
};

// Holds a CManualLock for a scope. Unlock/Relock let a holder step out for a while (for
// example to wait for a thread that needs the lock).
class CLockHolder
{
public:
    explicit CLockHolder(CManualLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockHolder()
    {
        if (m_held)
            m_lock.Unlock();
    }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;
    void Unlock()
    {
        if (m_held)
        {
            m_held = false;
            m_lock.Unlock();
        }
    }
    void Relock()
    {
        if (!m_held)
        {
            m_lock.Lock();
            m_held = true;
        }
    }

private:
    CManualLock& m_lock;
    bool m_held = true;
};

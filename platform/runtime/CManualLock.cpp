/*
 * Forwards to a std::recursive_mutex, so each successful lock needs its own Unlock.
 */
#include "platform/runtime/CManualLock.h"

CManualLock::CManualLock(unsigned /*spinCount*/) {}

void CManualLock::Lock()
{
    m_mutex.lock();
}

void CManualLock::Unlock()
{
    m_mutex.unlock();
}

bool CManualLock::TryLock()
{
    return m_mutex.try_lock();
}

// The barrier of an entry from outside a library: a host's call into a plug-in, a service's
// callback, a function of an exported table. Nothing thrown inside may leave such an entry
// (the caller's frames may belong to another run-time library, or to none that can unwind),
// so the entry's body runs inside RunBehindBarrier, which turns any exception into one error
// record and the entry's documented failure.
//
// Threads: any thread; no lock of its own. The record goes through CAppLog, which drops it
// when it cannot be made.
#pragma once

#include "platform/runtime/CAppLog.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace wendral
{
// [any thread; no lock] The one record of an entry that failed by an exception: level E,
// under the entry's `function`, "Failed by an exception: <what>".
inline void LogEntryFailure(const char* function, const char* source, const char* what) noexcept
{
    CAppLog::LogDebugMessage(function, source, __LINE__, LOG_ERROR, "Failed by an exception: %s",
                             what ? what : "");
}

// [any thread; no lock] Runs `body`; when it throws, logs the failure and answers `failure`
// (converted to what `body` answers).
template <typename Body>
std::invoke_result_t<Body&> RunBehindBarrier(const char* function, const char* source,
                                             std::invoke_result_t<Body&> failure,
                                             Body&& body) noexcept
{
    try
    {
        return std::forward<Body>(body)();
    }
    catch (const std::exception& e)
    {
        LogEntryFailure(function, source, e.what());
    }
    catch (...)
    {
        LogEntryFailure(function, source, "unknown exception");
    }
    return failure;
}

// [any thread; no lock] The same for an entry that answers nothing (a callback).
template <typename Body>
void RunBehindBarrier(const char* function, const char* source, Body&& body) noexcept
{
    try
    {
        std::forward<Body>(body)();
    }
    catch (const std::exception& e)
    {
        LogEntryFailure(function, source, e.what());
    }
    catch (...)
    {
        LogEntryFailure(function, source, "unknown exception");
    }
}
} // namespace wendral

// CCEvent: a manual-reset event. A SetEvent before a WaitEvent is not lost: the wait
// returns at once until ResetEvent.
//
// Threads: any thread.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <cstdint>
#include <memory>

constexpr std::uint32_t CCEVENT_WAIT_TIMEOUT = 0xFE350002u;

class WENDRAL_RUNTIME_API CCEvent
{
public:
    // rc is 0 on success. `handle`, `handleType` and `name` are accepted for the
    // platform's sake; only (nullptr, -1, nullptr) is supported here.
    CCEvent(std::uint32_t& rc, void* handle, int handleType, const char* name);
    ~CCEvent();
    CCEvent(const CCEvent&) = delete;
    CCEvent& operator=(const CCEvent&) = delete;

    std::uint32_t SetEvent(bool broadcast = true);
    std::uint32_t ResetEvent();
    // 0 when set, CCEVENT_WAIT_TIMEOUT when the limit passed (0xFFFFFFFF: no limit).
    std::uint32_t WaitEvent(std::uint32_t timeoutMs, bool alertable = false,
                            bool processMessages = false);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

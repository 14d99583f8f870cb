// The module's work queue and its worker thread.
//
// Every piece of work triggered from outside (host events, the API's "events waiting"
// signal, disconnect and stop requests) is pushed here by any thread and done by the one
// worker thread, strictly in push order.
//
// Ownership and lifetime: the module owns its queue as a member (it lives as long as the
// module) and its worker thread object (created by Register, deleted by Unregister or the
// module's destructor). An item belongs to the queue while queued and to the worker thread
// once taken; the queue never holds an item that it does not own.
//
// Locks: EventQueue's own lock guards only the list and the event; it is held for list
// operations and never while an item is handled or while waiting. A producer may hold the
// module lock while it pushes (queue lock after module lock, never the other way round).
#pragma once

#include "platform/runtime/CCEvent.h"
#include "platform/runtime/CManualLock.h"
#include "platform/runtime/CThread.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CVpnQuorlin;

enum EventQueueItemType : std::int32_t
{
    ProcessApiEvents = 0,  // ClientIfc::ProcessEvents
    UiEvent = 1,           // OnEventNotify(payload)
    DisconnectReason0 = 2, // HandleDisconnectRequest(2): disconnect with reason 0
    DisconnectReason1 = 3, // HandleDisconnectRequest(3): disconnect with reason 1
    StopProcessing = 4     // Detach, then the worker thread ends
};

// Owned by the queue while queued, by the worker thread once taken.
struct EventQueueItem
{
    std::int32_t type = ProcessApiEvents;
    std::string payload; // the host event's XML text for UiEvent; empty otherwise
};

class EventQueue
{
public:
    EventQueue();
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Any thread. False when the queue's event could not be created: such a queue takes no
    // work.
    bool IsUsable() const;
    // Any thread (queue lock only). Appends and wakes the worker; never waits for the consumer.
    // False (and the item is dropped) when the queue is not usable.
    bool Push(std::unique_ptr<EventQueueItem> item);
    bool Push(std::int32_t type, std::string payload = std::string());
    // Worker thread only, with no lock held. Waits for an item; null when a wait ends with
    // the list still empty. The queue lock is released for the wait.
    std::unique_ptr<EventQueueItem> Pop();
    // Any thread (queue lock only). Destroys every queued item.
    void Clear();
    // Any thread (queue lock only).
    std::size_t Size() const;

private:
    mutable CManualLock m_lock;
    std::unique_ptr<CCEvent> m_event;
    std::list<std::unique_ptr<EventQueueItem>> m_items;
};

// The worker thread. Owned by the module (created by Register, deleted by Unregister or
// the module's destructor); runs from Start until it takes a StopProcessing item. Run holds
// no lock of its own while it dispatches: each handler takes the module lock itself.
class CEventQueueProcessor : public CThread
{
public:
    CEventQueueProcessor(CVpnQuorlin* owner, EventQueue* queue);
    ~CEventQueueProcessor() override;

    // Any thread (the host thread in Unregister and the destructor, the worker thread in a
    // stop that followed a disconnect): pushes a StopProcessing item.
    void Stop();
    // Worker thread: the loop; returns 0 when it ends. Each item runs behind a barrier: an
    // exception from its handler is logged (error, with the item's kind) and the loop goes
    // on with the next item; a stop item still ends the thread after a failed Detach.
    std::uint32_t Run() override;

private:
    // Worker thread. Calls the owner's handler for one item that is not a stop.
    void Dispatch(const EventQueueItem& item);
    // Worker thread. Runs `work` for an item of kind `type`; nothing it throws gets out.
    template <typename Work> void RunGuarded(std::int32_t type, Work&& work);
    static void LogFailure(std::int32_t type, const char* what) noexcept;
    // The thread ends although no stop item came.
    static void LogEnd(std::uint32_t exitCode) noexcept;

    CVpnQuorlin* m_owner; // not owned
    EventQueue* m_queue;  // not owned
};

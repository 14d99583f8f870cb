// The module's work queue and its worker thread.
//
// Every piece of work triggered from outside (host events, the API's "events waiting"
// signal, disconnect and stop requests) is pushed here by any thread and done by the one
// worker thread in push order, with one exception that bounds a stop under a storm of API
// reports: signals that a piece of work has not answered yet go behind an item that was
// queued meanwhile (CEventQueueProcessor::AnswerSignals), so that an item waits for at most
// the one ClientIfc::ProcessEvents call in progress. The API's signals and the stop need no
// memory: a signal is a count, the stop a node the queue owns.
//
// Ownership and lifetime: the module owns its queue as a member (it lives as long as the
// module) and its worker thread object (created by Register, deleted by Unregister or the
// module's destructor). An item belongs to the queue while queued and to the worker thread
// once taken; the queue never holds an item that it does not own.
//
// Locks: EventQueue's own lock ("the queue's lock") guards only the list, the signal counts
// and the event; it is held for list operations and never while an item is handled or while
// waiting. A producer may hold the module lock while it pushes (queue lock after module
// lock, never the other way round). Thread tags as in ThreadTags.h.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "platform/runtime/CCEvent.h"
#include "platform/runtime/CManualLock.h"
#include "platform/runtime/CThread.h"

#include <cstdint>
#include <memory>
#include <string>

class CVpnQuorlin;

// [any thread; no lock] The kinds of work.
enum EventQueueItemType : std::int32_t
{
    ProcessApiEvents = 0,  // ClientIfc::ProcessEvents
    UiEvent = 1,           // OnEventNotify(payload)
    DisconnectReason0 = 2, // HandleDisconnectRequest(2): disconnect with reason 0
    DisconnectReason1 = 3, // HandleDisconnectRequest(3): disconnect with reason 1
    StopProcessing = 4     // Detach, then the worker thread ends
};

// [any thread; no lock] Owned by the queue while queued, by the worker thread once taken. The item
// is the queue's list node as well, so that queueing costs one heap allocation: the item itself.
// The queue's own stop item is a node of this kind too, never allocated and never deleted.
struct EventQueueItem
{
    // [any thread; no lock] Written by the producer before the push, read by the worker
    // thread after the take.
    std::int32_t type = ProcessApiEvents;
    // [any thread; no lock] As `type`: the host event's XML text for UiEvent; empty otherwise.
    std::string payload;

private:
    friend class EventQueue;
    // [any thread; holds the queue's lock] The next item while queued.
    EventQueueItem* m_next = nullptr;
    // [any thread; holds the queue's lock] API signals that came while this item was the last.
    std::uint32_t m_signalsAfter = 0;
    // [any thread; no lock] The queue's own stop item (set once, by the queue's constructor).
    bool m_embedded = false;
};

// [worker thread; no lock] One piece of work as the worker thread takes it (EventQueue::Take): the
// API's signals, the queue's own stop, or an item that was pushed. Every member is [worker thread;
// no lock]: the worker thread's own once taken.
struct EventQueueWork
{
    bool taken = false; // false: the wait ended with nothing queued
    std::int32_t type = ProcessApiEvents;
    std::uint32_t apiSignals = 0;         // ProcessApiEvents: the signals it answers, one call each
    std::unique_ptr<EventQueueItem> item; // a pushed item (its type is `type`); null otherwise
};

// [any thread; takes the queue's lock] Every operation says its own tag below.
class EventQueue
{
public:
    // [any thread; no lock] Made with its owner.
    EventQueue();
    // [any thread; takes the queue's lock] Destroys what is still queued.
    ~EventQueue();
    // [any thread; no lock] Not copyable.
    EventQueue(const EventQueue&) = delete;
    // [any thread; no lock] Not copyable.
    EventQueue& operator=(const EventQueue&) = delete;

    // [any thread; no lock] False when the queue's event could not be created: such a queue
    // takes no work.
    bool IsUsable() const;
    // [any thread; takes the queue's lock] Appends, and wakes the worker when the queue was
    // empty; never waits for the consumer and never allocates under the lock. False (and the
    // item is dropped) when the queue is not usable. The second form allocates the item, and
    // throws std::bad_alloc when it cannot.
    bool Push(std::unique_ptr<EventQueueItem> item);
    bool Push(std::int32_t type, std::string payload = std::string());
    // [any thread; takes the queue's lock] The API's "events waiting" signal. Allocates
    // nothing: a signal is a count, kept ahead of every item when none is queued and behind
    // the last item otherwise, so that any number of signals costs no memory and each is
    // still answered by one ClientIfc::ProcessEvents in its place in the order.
    bool Signal() noexcept;
    // [any thread; takes the queue's lock] Queues the queue's own stop item (StopProcessing)
    // without allocating; a stop already queued stays where it is.
    bool PushStop() noexcept;
    // [any thread; takes the queue's lock] True while the queue's own stop item is queued.
    bool StopQueued() const noexcept;
    // [worker thread; takes the queue's lock] Takes the oldest work, or waits for some: the
    // signals ahead of every item (all of them, as one piece of work), else the first item.
    // `taken` is false when a wait ends with the queue still empty. The lock is released for
    // the wait.
    EventQueueWork Take();
    // [worker thread; takes the queue's lock] Puts `signals` that a piece of work did not
    // answer behind the last queued item: true when an item is queued (the worker then
    // turns to it first), false (nothing changed) when none is.
    bool DeferBehindItems(std::uint32_t signals) noexcept;
    // [worker thread; takes the queue's lock] As Take, for tests and benchmarks: signals come
    // as a ProcessApiEvents item of their own, the queue's stop as a StopProcessing item.
    std::unique_ptr<EventQueueItem> Pop();
    // [any thread; takes the queue's lock] Destroys every queued item and forgets the
    // signals.
    void Clear() noexcept;
    // [any thread; takes the queue's lock] Queued items, plus one while signals wait ahead
    // of them.
    std::size_t Size() const;

private:
    // [any thread; holds the queue's lock] Appends `item`, which the queue owns from now
    // on, and wakes the worker when the queue was empty.
    void LinkLocked(EventQueueItem* item) noexcept;
    // [any thread; holds the queue's lock] Nothing is queued: no item and no signal.
    bool EmptyLocked() const noexcept;
    // [any thread; holds the queue's lock] Takes the embedded stop item out of the list.
    void UnlinkStopLocked() noexcept;
    // [any thread; no lock] Destroys the items linked from `first` (allocated items only).
    static void Destroy(EventQueueItem* first) noexcept;

    // [any thread; no lock] The queue's lock; the members below are [any thread; holds the
    // queue's lock] unless they say otherwise.
    mutable CManualLock m_lock;
    // [any thread; no lock] Made by the constructor and kept; its own calls are
    // thread-safe. Set when work arrives in an empty queue and reset by the worker, under the lock,
    // when it finds the queue empty; work that arrives in a queue holding some wakes no one, since
    // the worker waits only after finding the queue empty.
    std::unique_ptr<CCEvent> m_event;
    // [any thread; holds the queue's lock] FIFO, oldest first, linked through the items,
    // which the queue owns while they are linked here.
    EventQueueItem* m_first = nullptr;
    // [any thread; holds the queue's lock] The newest item.
    EventQueueItem* m_last = nullptr;
    // [any thread; holds the queue's lock] Items linked.
    std::size_t m_size = 0;
    // [any thread; holds the queue's lock] Signals that came while no item was queued: they go
    // before m_first.
    std::uint32_t m_signalsFirst = 0;
    // [any thread; holds the queue's lock] The stop that Stop queues without allocating;
    // linked at most once.
    EventQueueItem m_stopItem;
    // [any thread; holds the queue's lock] m_stopItem is linked.
    bool m_stopLinked = false;
};

// [any thread; no lock] The worker thread. Owned by the module (created by Register, deleted by
// Unregister or the module's destructor); runs from Start until it takes a StopProcessing item. Run
// holds no lock of its own while it dispatches: each handler takes the module lock itself.
class CEventQueueProcessor : public CThread
{
public:
    // [host thread; no lock] Made by Register.
    CEventQueueProcessor(CVpnQuorlin* owner, EventQueue* queue);
    // [host thread; no lock] Waits for a thread still running (not when called on it).
    ~CEventQueueProcessor() override;

    // [any thread; takes the queue's lock] The host thread in Unregister and the destructor,
    // the worker thread in a stop that followed a disconnect: queues the queue's own stop
    // item, which needs no memory. False only when the queue is not usable.
    bool Stop() noexcept;
    // [worker thread; no lock] The loop; returns 0 when it ends. Each item runs behind a
    // barrier: an exception from its handler is logged (error, with the item's kind) and
    // the loop goes on with the next item; a stop item still ends the thread after a failed
    // Detach.
    std::uint32_t Run() override;

private:
    // [worker thread; no lock] Calls the owner's handler for one item that is not a stop.
    void Dispatch(const EventQueueItem& item);
    // [worker thread; no lock] One ProcessApiEvents per signal, each behind the barrier,
    // until an item is queued: the signals left then go behind it.
    void AnswerSignals(std::uint32_t signals);
    // [worker thread; no lock] Work of kind `type` failed: CVpnQuorlin::WorkFailed, so that
    // a stop that waited for it still completes.
    void AfterFailure(std::int32_t type);
    // [worker thread; no lock] Runs `work` for an item of kind `type`; nothing it throws
    // gets out. False when it threw (logged).
    template <typename Work> bool RunGuarded(std::int32_t type, Work&& work);
    // [worker thread; no lock]
    static void LogFailure(std::int32_t type, const char* what) noexcept;
    // [worker thread; no lock] The thread ends although no stop item came.
    static void LogEnd(std::uint32_t exitCode) noexcept;

    // [any thread; no lock] Set by the constructor; not owned.
    CVpnQuorlin* m_owner;
    // [any thread; no lock] Set by the constructor; not owned (the module's member).
    EventQueue* m_queue;
};

// The module's work queue and its worker thread.
#include "vpn/Quorlin/EventQueue.h"

#include "platform/runtime/CAppLog.h"
#include "vpn/Quorlin/Quorlin.h"

#include <exception>
#include <utility>

namespace
{
constexpr const char* EVENT_QUEUE_SOURCE = "vpn/Quorlin/EventQueue";

const char* KindName(std::int32_t type)
{
    switch (type)
    {
    case ProcessApiEvents:
        return "ProcessApiEvents";
    case UiEvent:
        return "UiEvent";
    case DisconnectReason0:
        return "DisconnectReason0";
    case DisconnectReason1:
        return "DisconnectReason1";
    case StopProcessing:
        return "StopProcessing";
    default:
        return "unknown";
    }
}
} // namespace

EventQueue::EventQueue() : m_lock(500)
{
    m_stopItem.type = StopProcessing;
    m_stopItem.m_embedded = true;
    std::uint32_t rc = 0;
    auto event = std::make_unique<CCEvent>(rc, nullptr, -1, nullptr);
    if (rc != 0)
    {
        // Without its event the queue can neither wake nor wait: IsUsable reports it and
        // the module refuses to register.
        WENDRAL_LOG_RC(LOG_ERROR, "EventQueue::EventQueue", EVENT_QUEUE_SOURCE, "CCEvent", rc);
        return;
    }
    m_event = std::move(event);
}

EventQueue::~EventQueue()
{
    // The owner clears the queue first; anything left goes with the queue.
    Clear();
}

bool EventQueue::IsUsable() const
{
    return m_event != nullptr;
}

bool EventQueue::Push(std::unique_ptr<EventQueueItem> item)
{
    if (!item || !m_event)
        return false;
    item->m_next = nullptr;
    item->m_signalsAfter = 0;
    CLockHolder lock(m_lock);
    LinkLocked(item.release());
    return true;
}

bool EventQueue::Push(std::int32_t type, std::string payload)
{
    if (!m_event)
        return false;
    auto item = std::make_unique<EventQueueItem>();
    item->type = type;
    // Most items carry no payload: the item's own empty string is already what they need.
    if (!payload.empty())
        item->payload = std::move(payload);
    return Push(std::move(item));
}

bool EventQueue::Signal() noexcept
{
    if (!m_event)
        return false;
    CLockHolder lock(m_lock);
    if (m_last != nullptr)
    {
        ++m_last->m_signalsAfter;
        return true;
    }
    const bool wasEmpty = EmptyLocked();
    ++m_signalsFirst;
    if (wasEmpty)
        m_event->SetEvent(true);
    return true;
}

bool EventQueue::PushStop() noexcept
{
    if (!m_event)
        return false;
    CLockHolder lock(m_lock);
    if (m_stopLinked)
        return true;
    m_stopItem.m_next = nullptr;
    m_stopItem.m_signalsAfter = 0;
    m_stopLinked = true;
    LinkLocked(&m_stopItem);
    return true;
}

bool EventQueue::StopQueued() const noexcept
{
    CLockHolder lock(m_lock);
    return m_stopLinked;
}

bool EventQueue::EmptyLocked() const noexcept
{
    return m_first == nullptr && m_signalsFirst == 0;
}

void EventQueue::LinkLocked(EventQueueItem* item) noexcept
{
    const bool wasEmpty = EmptyLocked();
    if (m_last == nullptr)
        m_first = item;
    else
        m_last->m_next = item;
    m_last = item;
    ++m_size;
    // The worker may be waiting, or about to: only now can it have found the queue empty.
    if (wasEmpty)
        m_event->SetEvent(true);
}

EventQueueWork EventQueue::Take()
{
    EventQueueWork work;
    if (!m_event)
        return work;
    CLockHolder lock(m_lock);
    if (EmptyLocked())
    {
        // Reset under the lock: work that comes between the unlock and the wait finds the
        // queue empty and sets the event again, so the wait returns at once.
        m_event->ResetEvent();
        lock.Unlock();
        m_event->WaitEvent(CTHREAD_INFINITE, false, false);
        lock.Relock();
        if (EmptyLocked())
            return work;
    }
    work.taken = true;
    if (m_signalsFirst != 0)
    {
        work.type = ProcessApiEvents;
        work.apiSignals = m_signalsFirst;
        m_signalsFirst = 0;
        return work;
    }
    EventQueueItem* const taken = m_first;
    m_first = taken->m_next;
    if (m_first == nullptr)
        m_last = nullptr;
    --m_size;
    // The signals that came behind this item are now ahead of every other.
    m_signalsFirst = taken->m_signalsAfter;
    taken->m_signalsAfter = 0;
    taken->m_next = nullptr;
    work.type = taken->type;
    if (taken->m_embedded)
        m_stopLinked = false;
    else
        work.item.reset(taken);
    return work;
}

bool EventQueue::DeferBehindItems(std::uint32_t signals) noexcept
{
    CLockHolder lock(m_lock);
    if (m_last == nullptr)
        return false;
    m_last->m_signalsAfter += signals;
    return true;
}

std::unique_ptr<EventQueueItem> EventQueue::Pop()
{
    EventQueueWork work = Take();
    if (!work.taken || work.item)
        return std::move(work.item);
    auto item = std::make_unique<EventQueueItem>();
    item->type = work.type;
    return item;
}

void EventQueue::UnlinkStopLocked() noexcept
{
    EventQueueItem** link = &m_first;
    EventQueueItem* previous = nullptr;
    while (*link != nullptr && *link != &m_stopItem)
    {
        previous = *link;
        link = &(*link)->m_next;
    }
    if (*link == nullptr)
        return;
    *link = m_stopItem.m_next;
    if (m_last == &m_stopItem)
        m_last = previous;
    m_stopItem.m_next = nullptr;
    m_stopItem.m_signalsAfter = 0;
    m_stopLinked = false;
    --m_size;
}

void EventQueue::Destroy(EventQueueItem* first) noexcept
{
    while (first != nullptr)
    {
        EventQueueItem* const next = first->m_next;
        delete first;
        first = next;
    }
}

void EventQueue::Clear() noexcept
{
    EventQueueItem* discarded = nullptr;
    {
        CLockHolder lock(m_lock);
        if (m_stopLinked)
            UnlinkStopLocked();
        discarded = m_first;
        m_first = nullptr;
        m_last = nullptr;
        m_size = 0;
        m_signalsFirst = 0;
    }
    // Destroyed outside the lock: the lock is never held for longer than a list operation.
    // The embedded stop item was taken out of the chain under the lock, so a PushStop that
    // links it again meanwhile never meets this walk.
    Destroy(discarded);
}

std::size_t EventQueue::Size() const
{
    CLockHolder lock(m_lock);
    return m_size + (m_signalsFirst != 0 ? 1 : 0);
}

CEventQueueProcessor::CEventQueueProcessor(CVpnQuorlin* owner, EventQueue* queue)
    : CThread(0), m_owner(owner), m_queue(queue)
{
}

CEventQueueProcessor::~CEventQueueProcessor()
{
    // Run uses m_owner and m_queue: the thread must have ended before they go. The owner
    // normally waited already (Unregister); this covers the module's destructor.
    if (!IsCurrentThread())
    {
        std::uint32_t exitCode = 0;
        WaitForCompletion(exitCode, CTHREAD_INFINITE);
    }
}

bool CEventQueueProcessor::Stop() noexcept
{
    return m_queue->PushStop();
}

std::uint32_t CEventQueueProcessor::Run()
{
    for (;;)
    {
        EventQueueWork work = m_queue->Take();
        if (!work.taken)
            break;
        if (work.type == StopProcessing)
        {
            work.item.reset();
            RunGuarded(StopProcessing, [this] { m_owner->Detach(); });
            return 0;
        }
        if (work.item)
        {
            if (!RunGuarded(work.type, [this, &work] { Dispatch(*work.item); }))
                AfterFailure(work.type);
        }
        else
            AnswerSignals(work.apiSignals);
    }
    // A wait that came back with nothing queued: the thread ends without a stop.
    LogEnd(0);
    return 0;
}

void CEventQueueProcessor::AnswerSignals(std::uint32_t signals)
{
    // One ProcessEvents per signal, but a host event, a disconnect or a stop that was queued
    // meanwhile goes first: however fast the API reports, whatever is queued waits for at
    // most the one ProcessEvents call in progress. The signals not yet answered follow it.
    for (std::uint32_t answered = 0; answered < signals; ++answered)
    {
        if (answered != 0 && m_queue->DeferBehindItems(signals - answered))
            return;
        if (!RunGuarded(ProcessApiEvents, [this] { m_owner->ProcessApiEvents(); }))
            AfterFailure(ProcessApiEvents);
    }
}

void CEventQueueProcessor::AfterFailure(std::int32_t type)
{
    RunGuarded(type, [this, type] { m_owner->WorkFailed(type); });
}

void CEventQueueProcessor::Dispatch(const EventQueueItem& item)
{
    switch (item.type)
    {
    case ProcessApiEvents:
        m_owner->ProcessApiEvents();
        break;
    case UiEvent:
        m_owner->OnEventNotify(item.payload);
        break;
    case DisconnectReason0:
    case DisconnectReason1:
        m_owner->HandleDisconnectRequest(item.type);
        break;
    default:
        // An unknown kind is taken and discarded without effect.
        break;
    }
}

template <typename Work> bool CEventQueueProcessor::RunGuarded(std::int32_t type, Work&& work)
{
    // One item that fails (memory running out, most likely) must not end the thread: every
    // later item, the stop included, would be lost without a word. The handlers release
    // the module lock as the exception leaves them.
    try
    {
        work();
        return true;
    }
    catch (const std::exception& e)
    {
        LogFailure(type, e.what());
    }
    catch (...)
    {
        LogFailure(type, "unknown exception");
    }
    return false;
}

void CEventQueueProcessor::LogFailure(std::int32_t type, const char* what) noexcept
{
    // A record that finds no memory is dropped by the logger; the thread goes on.
    WENDRAL_LOG(LOG_ERROR, "CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE,
                "Work item of kind %d (%s) failed: %s", type, KindName(type), what ? what : "");
}

void CEventQueueProcessor::LogEnd(std::uint32_t exitCode) noexcept
{
    WENDRAL_LOG(LOG_ERROR, "CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE,
                "Event queue processor ended without a stop item (exit code "
                "%u).",
                static_cast<unsigned>(exitCode));
}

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
    Link(item.release());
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
    Link(item.release());
    return true;
}

void EventQueue::Link(EventQueueItem* item)
{
    item->m_next = nullptr;
    CLockHolder lock(m_lock);
    if (m_last == nullptr)
    {
        m_first = item;
        m_last = item;
        // The worker may be waiting, or about to: only now can it have found the list empty.
        m_event->SetEvent(true);
    }
    else
    {
        m_last->m_next = item;
        m_last = item;
    }
    ++m_size;
}

std::unique_ptr<EventQueueItem> EventQueue::Pop()
{
    if (!m_event)
        return nullptr;
    CLockHolder lock(m_lock);
    if (m_first == nullptr)
    {
        // Reset under the lock: a Push between the unlock and the wait finds the list empty
        // and sets the event again, so the wait below returns at once and nothing is missed.
        m_event->ResetEvent();
        lock.Unlock();
        m_event->WaitEvent(CTHREAD_INFINITE, false, false);
        lock.Relock();
        if (m_first == nullptr)
            return nullptr;
    }
    EventQueueItem* const taken = m_first;
    m_first = taken->m_next;
    if (m_first == nullptr)
        m_last = nullptr;
    --m_size;
    taken->m_next = nullptr;
    return std::unique_ptr<EventQueueItem>(taken);
}

void EventQueue::Destroy(EventQueueItem* first)
{
    while (first != nullptr)
    {
        const std::unique_ptr<EventQueueItem> item(first);
        first = item->m_next;
    }
}

void EventQueue::Clear()
{
    EventQueueItem* discarded = nullptr;
    {
        CLockHolder lock(m_lock);
        discarded = m_first;
        m_first = nullptr;
        m_last = nullptr;
        m_size = 0;
    }
    // Destroyed outside the lock: the lock is never held for longer than a list operation.
    Destroy(discarded);
}

std::size_t EventQueue::Size() const
{
    CLockHolder lock(m_lock);
    return m_size;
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

void CEventQueueProcessor::Stop()
{
    m_queue->Push(StopProcessing);
}

std::uint32_t CEventQueueProcessor::Run()
{
    std::unique_ptr<EventQueueItem> item = m_queue->Pop();
    while (item)
    {
        const std::int32_t type = item->type;
        if (type == StopProcessing)
        {
            item.reset();
            RunGuarded(type, [this] { m_owner->Detach(); });
            return 0;
        }
        RunGuarded(type, [this, &item] { Dispatch(*item); });
        item.reset();
        item = m_queue->Pop();
    }
    // A wait that came back with nothing queued: the thread ends without a stop.
    LogEnd(0);
    return 0;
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

template <typename Work> void CEventQueueProcessor::RunGuarded(std::int32_t type, Work&& work)
{
    // One item that fails (memory running out, most likely) must not end the thread: every
    // later item, the stop included, would be lost without a word. The handlers release
    // the module lock as the exception leaves them.
    try
    {
        work();
    }
    catch (const std::exception& e)
    {
        LogFailure(type, e.what());
    }
    catch (...)
    {
        LogFailure(type, "unknown exception");
    }
}

void CEventQueueProcessor::LogFailure(std::int32_t type, const char* what) noexcept
{
    // Logging needs memory too; when even that fails the item goes unrecorded, but the
    // thread goes on.
    try
    {
        WENDRAL_LOG(LOG_ERROR, "CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE,
                    "Work item of kind %d (%s) failed: %s", type, KindName(type), what ? what : "");
    }
    catch (...)
    {
    }
}

void CEventQueueProcessor::LogEnd(std::uint32_t exitCode) noexcept
{
    try
    {
        WENDRAL_LOG(LOG_ERROR, "CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE,
                    "Event queue processor ended without a stop item (exit code "
                    "%u).",
                    static_cast<unsigned>(exitCode));
    }
    catch (...)
    {
    }
}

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
        CAppLog::LogReturnCode("EventQueue::EventQueue", EVENT_QUEUE_SOURCE, __LINE__, LOG_ERROR,
                               "CCEvent", rc);
        return;
    }
    m_event = std::move(event);
}

EventQueue::~EventQueue()
{
    // The owner clears the queue first; anything left goes with the list.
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
    // The list node is made before the lock is taken and spliced in under it: producers
    // never allocate while they hold the queue's lock.
    std::list<std::unique_ptr<EventQueueItem>> node;
    node.push_back(std::move(item));
    CLockHolder lock(m_lock);
    m_items.splice(m_items.end(), node);
    m_event->SetEvent(true);
    return true;
}

bool EventQueue::Push(std::int32_t type, std::string payload)
{
    auto item = std::make_unique<EventQueueItem>();
    item->type = type;
    item->payload = std::move(payload);
    return Push(std::move(item));
}

std::unique_ptr<EventQueueItem> EventQueue::Pop()
{
    if (!m_event)
        return nullptr;
    {
        CLockHolder lock(m_lock);
        if (m_items.empty())
        {
            // Reset under the lock: a Push between the unlock and the wait sets the event
            // again, so the wait below returns at once and nothing is missed.
            m_event->ResetEvent();
            lock.Unlock();
            m_event->WaitEvent(CTHREAD_INFINITE, false, false);
        }
    }
    // The node leaves the list under the lock and is freed after it is released.
    std::list<std::unique_ptr<EventQueueItem>> taken;
    {
        CLockHolder lock(m_lock);
        if (m_items.empty())
            return nullptr;
        taken.splice(taken.end(), m_items, m_items.begin());
    }
    return std::move(taken.front());
}

void EventQueue::Clear()
{
    std::list<std::unique_ptr<EventQueueItem>> discarded;
    {
        CLockHolder lock(m_lock);
        discarded.swap(m_items);
    }
    // Destroyed outside the lock: an item's payload is plain text, but the lock is never
    // held for longer than a list operation.
}

std::size_t EventQueue::Size() const
{
    CLockHolder lock(m_lock);
    return m_items.size();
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
        CAppLog::LogDebugMessage("CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE, __LINE__,
                                 LOG_ERROR, "Work item of kind %d (%s) failed: %s", type,
                                 KindName(type), what ? what : "");
    }
    catch (...)
    {
    }
}

void CEventQueueProcessor::LogEnd(std::uint32_t exitCode) noexcept
{
    try
    {
        CAppLog::LogDebugMessage("CEventQueueProcessor::Run", EVENT_QUEUE_SOURCE, __LINE__,
                                 LOG_ERROR,
                                 "Event queue processor ended without a stop item (exit code "
                                 "%u).",
                                 static_cast<unsigned>(exitCode));
    }
    catch (...)
    {
    }
}

// CVpnQuorlin: lifecycle, identity, event hand-over, the end of a stop, notice delivery.
#include "vpn/Quorlin/Quorlin.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/QuorlinHostCheck.h"
#include "xmlui/DisplayTextCache.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace
{
// Copies `text` into the caller's buffer by the contract's buffer protocol: a missing or
// small buffer gets the needed size (NUL included) and -3; success leaves the size alone.
std::int32_t CopyToBuffer(const std::string& text, char* buffer, std::uint32_t* size)
{
    const std::int32_t fits =
        PresentationBufferFits(buffer, size, static_cast<std::uint32_t>(text.size() + 1));
    if (fits != PRESENTATION_OK)
        return fits;
    const int written = std::snprintf(buffer, *size, "%s", text.c_str());
    if (written < 0 || static_cast<std::uint32_t>(written) != text.size())
        return PRESENTATION_WRONG_STATE;
    return PRESENTATION_OK;
}

// The command line's words: separated by single spaces, so two spaces in a row make an
// empty word; a line that ends with a space has no word after it.
std::vector<std::wstring> SplitWords(const std::wstring& line)
{
    std::vector<std::wstring> words;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t space = line.find(L' ', start);
        if (space == std::wstring::npos)
        {
            if (start < line.size())
                words.push_back(line.substr(start));
            break;
        }
        words.push_back(line.substr(start, space - start));
        start = space + 1;
        if (start == line.size())
            break;
    }
    return words;
}
} // namespace

CVpnQuorlin::CVpnQuorlin()
{
    WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::CVpnQuorlin", QUORLIN_SOURCE,
                "Created C++ Plugin interface '%s'", QUORLIN_INTERFACE_CPP);
}

CVpnQuorlin::~CVpnQuorlin()
{
    // A host that disposes of the module before the stop (or right after a Stop it did not
    // wait for) leaves the worker thread running: until it has ended, the members it uses
    // are read only under m_lock and changed by nobody else.
    bool attached = false;
    {
        CLockHolder lock(m_lock);
        attached = m_clientIfc != nullptr;
    }
    if (attached)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::~CVpnQuorlin", QUORLIN_SOURCE,
                    "Unexpected Quorlin destruction before module stopped and "
                    "unregistered");
        // The worker thread ends the stop in Detach, which needs m_lock: no lock is held
        // while waiting for it.
        if (m_processor)
        {
            m_processor->Stop();
            WaitForWorker("CVpnQuorlin::~CVpnQuorlin");
        }
        if (m_apiAttached && m_clientIfc)
        {
            m_clientIfc->detach();
            m_apiAttached = false;
        }
        DestroyClientIfc();
    }
    m_eventQueue.Clear();
    // Deleting the thread object waits for a worker thread that is still finishing.
    m_processor.reset();
    m_prefControls.clear();
    m_dataCryptInUse.store(nullptr, std::memory_order_release);
    m_dataCrypt.reset();
    WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::~CVpnQuorlin", QUORLIN_SOURCE,
                "Disposed C++ Plugin for interface '%s'", QUORLIN_INTERFACE_CPP);
    HostCheckDisposed(this);
}

bool CVpnQuorlin::SupportsInterface(const char* interfaceName, std::uint32_t version)
{
    if (!interfaceName || version != 1)
        return false;
    return std::strcmp(interfaceName, QUORLIN_INTERFACE_CPP) == 0 ||
           std::strcmp(interfaceName, QUORLIN_INTERFACE_C) == 0;
}

std::int32_t CVpnQuorlin::Register(const char* commandLine, std::uintptr_t hostContext,
                                   IPresentationCB* callback, ITranslator* /*translator*/)
{
    const CHostCheckScope check(this, HostCall::Register);
    CLockHolder lock(m_lock);
    if (m_presentationCB)
        return PRESENTATION_ALREADY_REGISTERED;
    if (!callback)
        return PRESENTATION_MISSING_ARGUMENT;
    if (!commandLine)
        return PRESENTATION_NULL_POINTER;
    if (!m_eventQueue.IsUsable())
    {
        // The queue could not create its event: no work could ever reach the worker
        // thread, so the module takes no host at all.
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Register", QUORLIN_SOURCE,
                    "Event queue is not usable; registration refused.");
        return PRESENTATION_WRONG_STATE;
    }

    std::optional<std::wstring> line = wendral::Utf8ToWide(commandLine);
    if (!line)
    {
        WENDRAL_LOG(LOG_WARNING, "CVpnQuorlin::Register", QUORLIN_SOURCE,
                    "Command line is not valid UTF-8; ignored.");
        line.emplace();
    }

    // Each registration starts from the defaults: nothing of an earlier one's command line
    // carries over.
    m_startBeforeLogon = false;
    m_autoLaunched = false;
    m_pendingConnectHost.clear();
    m_connectParam.clear();

    // Every word counts as a flag with the value "true"; "-connect" and "-connectparam"
    // take the next word as their value (consuming it), a later occurrence winning.
    std::map<std::wstring, std::wstring> words;
    const std::vector<std::wstring> list = SplitWords(*line);
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const std::wstring& word = list[i];
        words[word] = L"true";
        if ((word == L"-connect" || word == L"-connectparam") && i + 1 < list.size())
        {
            words[word] = list[i + 1];
            ++i;
        }
    }
    if (words.count(L"-sbl"))
        m_startBeforeLogon = true;
    if (words.count(L"-autolaunched"))
        m_autoLaunched = true;
    if (words.count(L"-nic"))
        m_autoLaunched = true;
    if (const auto it = words.find(L"-connect"); it != words.end())
    {
        m_autoLaunched = false;
        m_pendingConnectHost = it->second;
    }
    if (const auto it = words.find(L"-connectparam"); it != words.end())
        m_connectParam = it->second;
    if (words.count(L"-lockprofile"))
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::Register", QUORLIN_SOURCE,
                    "The -lockprofile command is no longer supported.");

    m_processor = std::make_unique<CEventQueueProcessor>(this, &m_eventQueue);
    m_hostContext = hostContext;
    m_presentationCB = HostCheckWatch(this, commandLine, callback);
    m_stopRequested = false;
    return PRESENTATION_OK;
}

std::int32_t CVpnQuorlin::Start()
{
    const CHostCheckScope check(this, HostCall::Start);
    CLockHolder lock(m_lock);
    if (!m_presentationCB || !m_processor)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Start", QUORLIN_SOURCE, "Called before Register().");
        return PRESENTATION_NOT_REGISTERED;
    }
    if (m_apiAttached)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Start", QUORLIN_SOURCE,
                    "Api is already attached.  Did you call Start() twice?");
        return PRESENTATION_WRONG_STATE;
    }
    // After a stop the host hears OnStopComplete a moment before the worker thread's run
    // returns. A Start right after it waits for that end (Detach is over, the thread needs
    // no lock for its last steps) instead of failing to start the thread object again.
    std::uint32_t exitCode = 0;
    m_processor->WaitForCompletion(exitCode, CTHREAD_INFINITE);
    // No stop of an earlier run is waiting for a disconnect any more.
    m_stopRequested = false;
    if (!m_clientIfc)
    {
        auto client = std::make_unique<ClientIfcImpl>(this);
        std::lock_guard<std::mutex> guard(m_apiObjectLock);
        m_clientIfc = std::move(client);
    }
    if (!m_clientIfc->attach(m_startBeforeLogon ? ClientType::GuiStartBeforeLogon : ClientType::Gui,
                             true, m_autoLaunched))
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Start", QUORLIN_SOURCE, "Failed to attach VPN API.");
    }
    loadDataCrypt();
    if (m_processor->Start() != 0)
    {
        m_clientIfc->detach();
        DestroyClientIfc();
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Start", QUORLIN_SOURCE,
                    "Failed to start event queue processor.");
        return PRESENTATION_THREAD_NOT_STARTED;
    }
    m_lastStatsText.clear();
    m_apiAttached = true;
    // The host's language may have changed since the texts were made.
    DisplayTextCache::Drop();
    SendSetupPage();
    return PRESENTATION_OK;
}

std::int32_t CVpnQuorlin::Stop(std::uint32_t reason)
{
    const CHostCheckScope check(this, HostCall::Stop, reason);
    CLockHolder lock(m_lock);
    if (!m_clientIfc)
    {
        WENDRAL_LOG(LOG_WARNING, "CVpnQuorlin::Stop", QUORLIN_SOURCE,
                    "Unexpected Stop() call (api not attached).  Was Start() "
                    "called?");
        return PRESENTATION_WRONG_STATE;
    }
    if (reason != PRESENTATION_STOP_KEEP_CONNECTION && m_clientIfc->isConnected(true))
    {
        // The tunnel goes down first; the disconnect handling sees m_stopRequested and
        // starts the stop proper once the state says disconnected.
        m_stopRequested = true;
        const std::int32_t kind =
            reason == PRESENTATION_STOP_DISCONNECT_REASON1 ? DisconnectReason1 : DisconnectReason0;
        if (!m_eventQueue.Push(kind))
            return PRESENTATION_WRONG_STATE;
        RestartEndedWorker();
        return PRESENTATION_OK;
    }
    return InitiateStopProcess();
}

std::int32_t CVpnQuorlin::Unregister()
{
    const CHostCheckScope check(this, HostCall::Unregister);
    CLockHolder lock(m_lock);
    if (!m_presentationCB)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Unregister", QUORLIN_SOURCE,
                    "Unexpected Unregister() call.");
        return PRESENTATION_WRONG_STATE;
    }
    // From here on no notice and no stop completion reaches the host.
    m_presentationCB = nullptr;

    if (!m_clientIfc)
    {
        // The stop completed: the worker thread has ended or is about to (it needs no lock
        // for its last steps), so it is waited for with the lock held.
        if (m_processor)
        {
            WaitForWorker("CVpnQuorlin::Unregister");
            m_processor.reset();
        }
        else
        {
            WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Unregister", QUORLIN_SOURCE,
                        "Unexpected Event Queue Processor could not be deleted "
                        "because it is NULL.");
        }
        // Work handed over after the stop belongs to this registration and is never
        // handled: a later registration starts with an empty queue.
        m_eventQueue.Clear();
        return PRESENTATION_OK;
    }

    WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Unregister", QUORLIN_SOURCE,
                "Unexpected Unregister() call (api is still attached). Did you "
                "forget to call Stop()?");
    if (m_processor)
    {
        // The worker thread's Detach needs m_lock: wait with the lock released.
        m_processor->Stop();
        lock.Unlock();
        WaitForWorker("CVpnQuorlin::Unregister");
        lock.Relock();
        m_processor.reset();
    }
    m_eventQueue.Clear();
    m_connectPromptInfo = nullptr;
    m_preferenceInfo.reset();
    lock.Unlock();
    if (m_apiAttached && m_clientIfc)
    {
        m_clientIfc->detach();
        m_apiAttached = false;
    }
    DestroyClientIfc();
    lock.Relock();
    return PRESENTATION_WRONG_STATE;
}

bool CVpnQuorlin::IsUIEnabled()
{
    std::lock_guard<std::mutex> guard(m_apiObjectLock);
    return m_clientIfc ? m_clientIfc->isAvailable() : false;
}

std::int32_t CVpnQuorlin::GetIdentity(char* buffer, std::uint32_t* size)
{
    return CopyToBuffer(QUORLIN_IDENTITY, buffer, size);
}

std::int32_t CVpnQuorlin::GetLabel(char* buffer, std::uint32_t* size)
{
    if (!size)
        return PRESENTATION_NULL_POINTER;
    const std::optional<std::string> label =
        wendral::WideToUtf8(UITranslator::Translate(UITranslator::VPN));
    if (!label)
        return PRESENTATION_WRONG_STATE;
    return CopyToBuffer(*label, buffer, size);
}

std::int32_t CVpnQuorlin::GetDisplayVersion(char* buffer, std::uint32_t* size)
{
    return CopyToBuffer(QUORLIN_DISPLAY_VERSION, buffer, size);
}

std::int32_t CVpnQuorlin::EventNotification(const char* eventDocument)
{
    const CHostCheckScope check(this, HostCall::Event, 0, eventDocument);
    CLockHolder lock(m_lock);
    if (!eventDocument)
        return PRESENTATION_MISSING_ARGUMENT;
    if (!m_presentationCB)
        return PRESENTATION_WRONG_STATE;
    // The copy is as large as the host's document: when memory runs out the host hears
    // -10, never an exception.
    try
    {
        if (!m_eventQueue.Push(UiEvent, std::string(eventDocument)))
            return PRESENTATION_WRONG_STATE;
    }
    catch (const std::exception&)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::EventNotification", QUORLIN_SOURCE,
                    "Could not copy the event notification (%lu bytes).",
                    static_cast<unsigned long>(std::strlen(eventDocument)));
        return PRESENTATION_WRONG_STATE;
    }
    return PRESENTATION_OK;
}

bool CVpnQuorlin::ExtensionQuery()
{
    return false;
}

std::int32_t CVpnQuorlin::ExtensionRequest(std::uint32_t /*a*/, std::uint32_t /*b*/)
{
    return PRESENTATION_NOT_SUPPORTED;
}

std::int32_t CVpnQuorlin::ExtensionCall(void* data)
{
    return data ? PRESENTATION_NOT_SUPPORTED : PRESENTATION_NULL_POINTER;
}

std::int32_t CVpnQuorlin::InitiateStopProcess()
{
    if (!m_processor)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::InitiateStopProcess", QUORLIN_SOURCE,
                    "Tried to stop event queue processor when it is NULL.");
        return PRESENTATION_WRONG_STATE;
    }
    if (!m_clientIfc || !m_apiAttached)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::InitiateStopProcess", QUORLIN_SOURCE,
                    "Tried to stop event queue processor when api is not attached.");
        return PRESENTATION_WRONG_STATE;
    }
    m_processor->Stop();
    // The stop item is queued: nothing waits for a disconnect report any more.
    m_stopRequested = false;
    RestartEndedWorker();
    return PRESENTATION_OK;
}

void CVpnQuorlin::RestartEndedWorker()
{
    // Called on the worker thread itself (a stop that followed a disconnect) the wait
    // answers that it cannot wait for its own end: the thread is running.
    std::uint32_t exitCode = 0;
    const std::uint32_t rc = m_processor->WaitForCompletion(exitCode, 0);
    if (rc != 0 && rc != CTHREAD_ALREADY_ENDED)
        return;
    WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::RestartEndedWorker", QUORLIN_SOURCE,
                "Event queue processor had ended before the stop (exit code "
                "0x%08X); started again to complete it.",
                static_cast<unsigned>(exitCode));
    if (m_processor->Start() != 0)
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::RestartEndedWorker", QUORLIN_SOURCE,
                    "Failed to start event queue processor.");
}

void CVpnQuorlin::Detach()
{
    CLockHolder lock(m_lock);
    if (!m_clientIfc)
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Detach", QUORLIN_SOURCE,
                    "API is not attached. Unregister() may have been called before "
                    "Stop() operation was complete.");
        return;
    }
    // Whatever was queued behind the stop is never handled, and the stop is over whichever
    // path led to it.
    m_eventQueue.Clear();
    m_stopRequested = false;
    m_connectPromptInfo = nullptr;
    m_preferenceInfo.reset();
    if (m_apiAttached)
    {
        m_clientIfc->detach();
        m_apiAttached = false;
    }
    DestroyClientIfc();
    if (m_presentationCB)
    {
        m_presentationCB->OnStopComplete(m_hostContext);
    }
    else
    {
        WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Detach", QUORLIN_SOURCE,
                    "Couldn't call OnStopComplete() because PresentationCB pointer "
                    "was NULL.");
    }
}

void CVpnQuorlin::ProcessApiEvents()
{
    // Only the worker thread creates work here and only it destroys m_clientIfc while
    // running (Detach), so the pointer is stable for the call.
    if (m_clientIfc)
        m_clientIfc->ProcessEvents();
}

void CVpnQuorlin::HandleServiceReadyCB()
{
    CLockHolder lock(m_lock);
    if (m_pendingConnectHost.empty())
        return;
    // The command-line host is tried once only, whether or not a connection started.
    const std::wstring host = m_pendingConnectHost;
    ConnectToHost(host);
    m_pendingConnectHost.clear();
}

void CVpnQuorlin::HandleEventAvailable()
{
    m_eventQueue.Push(EventQueueItemType::ProcessApiEvents);
}

void CVpnQuorlin::SendXmlNotice(XmlUINotice& notice)
{
    if (!m_presentationCB)
    {
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::SendXmlNotice", QUORLIN_SOURCE,
                    "VPN QUORLIN has NULL presentation pointer.");
        return;
    }
    // The text is written into a buffer kept from one notice to the next. The host may send
    // a notice of ours from inside OnNotice (its call can reach this module again on this
    // thread, whose lock is re-entrant): such a notice gets a buffer of its own, so that the
    // text the host is reading stays as it is.
    if (m_noticeTextInUse)
    {
        const std::string text = notice.ToString();
        m_presentationCB->OnNotice(m_hostContext, text.c_str());
        return;
    }
    notice.ToString(m_noticeText);
    m_noticeTextInUse = true;
    m_presentationCB->OnNotice(m_hostContext, m_noticeText.c_str());
    m_noticeTextInUse = false;
    // Statistics reports of tens of thousands of routes come every second and need their
    // megabytes each time; beyond that a rare huge notice does not keep its memory.
    if (m_noticeText.capacity() > KeptNoticeCapacity)
    {
        std::string().swap(m_noticeText);
    }
}

void CVpnQuorlin::ClosePopup(const std::string& popupId, bool warnIfMissing)
{
    if (m_openPopups.erase(popupId) == 0)
    {
        if (warnIfMissing)
            WENDRAL_LOG(LOG_WARNING, "CVpnQuorlin::ClosePopup", QUORLIN_SOURCE,
                        "No popup found of the given ID");
        return;
    }
    XmlUINotice notice(NoticeType::Popup);
    m_controls.RemoveParent(popupId.c_str());
    notice.Current().SetAttribute("id", popupId.c_str()).SetAttribute("dispose", true);
    SendXmlNotice(notice);
}

void CVpnQuorlin::WaitForWorker(const char* function)
{
    std::uint32_t exitCode = 0;
    const std::uint32_t rc = m_processor->WaitForCompletion(exitCode, CTHREAD_INFINITE);
    if (rc != 0 && rc != CTHREAD_ALREADY_ENDED)
    {
        WENDRAL_LOG_RC(LOG_ERROR, function, QUORLIN_SOURCE, "CThread::WaitForCompletion", rc);
        m_processor->StaticKill();
    }
}

void CVpnQuorlin::DestroyClientIfc()
{
    std::unique_ptr<ClientIfcImpl> client;
    {
        std::lock_guard<std::mutex> guard(m_apiObjectLock);
        client = std::move(m_clientIfc);
    }
    // Destroyed outside the small lock; IsUIEnabled can no longer reach it.
}

std::int32_t CVpnQuorlin::VpnState()
{
    CLockHolder lock(m_lock);
    return m_vpnState;
}

std::wstring CVpnQuorlin::SelectedHost()
{
    CLockHolder lock(m_lock);
    return m_selectedHost;
}

std::wstring CVpnQuorlin::PendingConnectHost()
{
    CLockHolder lock(m_lock);
    return m_pendingConnectHost;
}

std::wstring CVpnQuorlin::ConnectParam()
{
    CLockHolder lock(m_lock);
    return m_connectParam;
}

bool CVpnQuorlin::StartBeforeLogon()
{
    CLockHolder lock(m_lock);
    return m_startBeforeLogon;
}

bool CVpnQuorlin::AutoLaunched()
{
    CLockHolder lock(m_lock);
    return m_autoLaunched;
}

bool CVpnQuorlin::StopRequested()
{
    CLockHolder lock(m_lock);
    return m_stopRequested;
}

ControlKind CVpnQuorlin::LookupControl(const std::string& handlerName)
{
    CLockHolder lock(m_lock);
    return m_controls.Lookup(handlerName.c_str());
}

bool CVpnQuorlin::IsPopupOpen(const std::string& popupId)
{
    CLockHolder lock(m_lock);
    return m_openPopups.count(popupId) != 0;
}

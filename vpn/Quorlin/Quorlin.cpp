// CVpnQuorlin: lifecycle, identity, event hand-over, the end of a stop, notice delivery.
#include "vpn/Quorlin/Quorlin.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"
#include "platform/datacrypt/CDataCrypt.h"
#include "platform/runtime/CAppLog.h"
#include "platform/runtime/EntryBarrier.h"
#include "platform/runtime/TextConv.h"
#include "platform/runtime/UITranslator.h"
#include "vpn/Quorlin/ClientIfcImpl.h"
#include "vpn/Quorlin/QuorlinHostCheck.h"
#include "xmlui/DisplayTextCache.h"
#include "xmlui/XmlPoolBlocks.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace
{
// Copies `text` into the caller's buffer by the contract's buffer protocol: a missing or
// small buffer gets the needed size (NUL included) and -3; success leaves the size alone.
// Allocates nothing.
std::int32_t CopyToBuffer(const char* text, std::size_t length, char* buffer, std::uint32_t* size)
{
    const std::int32_t fits =
        PresentationBufferFits(buffer, size, static_cast<std::uint32_t>(length + 1));
    if (fits != PRESENTATION_OK)
        return fits;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return PRESENTATION_OK;
}

// Every entry of the contract runs its body behind the barrier under its own name.
template <typename Body>
std::invoke_result_t<Body&> Guarded(const char* function, std::invoke_result_t<Body&> failure,
                                    Body&& body) noexcept
{
    return wendral::RunBehindBarrier(function, QUORLIN_SOURCE, failure, std::forward<Body>(body));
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
    // Nothing may leave a destructor: what fails on the way is logged and the rest goes on.
    wendral::RunBehindBarrier("CVpnQuorlin::~CVpnQuorlin", QUORLIN_SOURCE,
                              [this]
                              {
                                  Dispose();
                                  HostCheckDisposed(this);
                              });
    WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::~CVpnQuorlin", QUORLIN_SOURCE,
                "Disposed C++ Plugin for interface '%s'", QUORLIN_INTERFACE_CPP);
}

void CVpnQuorlin::Dispose()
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
        DetachClient("CVpnQuorlin::~CVpnQuorlin");
        DestroyClientIfc();
    }
    m_eventQueue.Clear();
    // Deleting the thread object waits for a worker thread that is still finishing.
    m_processor.reset();
    m_prefControls.clear();
    m_dataCryptInUse.store(nullptr, std::memory_order_release);
    m_dataCrypt.reset();
}

bool CVpnQuorlin::SupportsInterface(const char* interfaceName, std::uint32_t version)
{
    if (!interfaceName || version != 1)
        return false;
    return std::strcmp(interfaceName, QUORLIN_INTERFACE_CPP) == 0 ||
           std::strcmp(interfaceName, QUORLIN_INTERFACE_C) == 0;
}

std::int32_t CVpnQuorlin::Register(const char* commandLine, std::uintptr_t hostContext,
                                   IPresentationCB* callback, ITranslator* translator)
{
    return Guarded("CVpnQuorlin::Register", PRESENTATION_WRONG_STATE,
                   [&] { return DoRegister(commandLine, hostContext, callback, translator); });
}

std::int32_t CVpnQuorlin::DoRegister(const char* commandLine, std::uintptr_t hostContext,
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

    // Everything that may fail is done before the module changes: a registration that
    // fails leaves it unregistered, as it was. Each registration starts from the defaults:
    // nothing of an earlier one's command line carries over.
    CommandLineFlags flags = ParseCommandLine(*line);
    auto processor = std::make_unique<CEventQueueProcessor>(this, &m_eventQueue);
    IPresentationCB* const host = HostCheckWatch(this, commandLine, callback);

    m_startBeforeLogon = flags.startBeforeLogon;
    m_autoLaunched = flags.autoLaunched;
    m_pendingConnectHost = std::move(flags.connectHost);
    m_connectParam = std::move(flags.connectParam);
    m_processor = std::move(processor);
    m_hostContext = hostContext;
    m_presentationCB = host;
    m_stopRequested = false;
    return PRESENTATION_OK;
}

CVpnQuorlin::CommandLineFlags CVpnQuorlin::ParseCommandLine(const std::wstring& line)
{
    // Every word counts as a flag with the value "true"; "-connect" and "-connectparam"
    // take the next word as their value (consuming it), a later occurrence winning.
    std::map<std::wstring, std::wstring> words;
    const std::vector<std::wstring> list = SplitWords(line);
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
    CommandLineFlags flags;
    if (words.count(L"-sbl"))
        flags.startBeforeLogon = true;
    if (words.count(L"-autolaunched"))
        flags.autoLaunched = true;
    if (words.count(L"-nic"))
        flags.autoLaunched = true;
    if (const auto it = words.find(L"-connect"); it != words.end())
    {
        flags.autoLaunched = false;
        flags.connectHost = it->second;
    }
    if (const auto it = words.find(L"-connectparam"); it != words.end())
        flags.connectParam = it->second;
    if (words.count(L"-lockprofile"))
        WENDRAL_LOG(LOG_INFO, "CVpnQuorlin::Register", QUORLIN_SOURCE,
                    "The -lockprofile command is no longer supported.");
    return flags;
}

std::int32_t CVpnQuorlin::Start()
{
    return Guarded("CVpnQuorlin::Start", PRESENTATION_WRONG_STATE, [this] { return DoStart(); });
}

std::int32_t CVpnQuorlin::DoStart()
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
    // A start that fails part-way leaves nothing attached and no worker thread: the worker
    // starts last, once nothing else can fail, so the roll-back has no thread to stop.
    try
    {
        if (!AttachAndSetUp())
        {
            RollBackStart();
            WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::Start", QUORLIN_SOURCE,
                        "Failed to start event queue processor.");
            return PRESENTATION_THREAD_NOT_STARTED;
        }
    }
    catch (...)
    {
        RollBackStart();
        throw;
    }
    return PRESENTATION_OK;
}

bool CVpnQuorlin::AttachAndSetUp()
{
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
    m_lastStatsText.clear();
    m_apiAttached = true;
    // The host's language may have changed since the texts were made.
    DisplayTextCache::Drop();
    // Sent before the worker thread runs; the API's callbacks wait for m_lock, which this
    // thread holds until Start returns, so the setup notice is the first either way.
    SendSetupPage();
    return m_processor->Start() == 0;
}

void CVpnQuorlin::RollBackStart() noexcept
{
    DetachClient("CVpnQuorlin::Start");
    DestroyClientIfc();
}

void CVpnQuorlin::DetachClient(const char* function) noexcept
{
    // A detach that throws may have left the client attached, and an attached client must
    // not be destroyed while the API may still signal it: it is asked once more. Then it is
    // forgotten, whatever its detach did.
    for (int attempt = 0; attempt < 2 && m_clientIfc; ++attempt)
    {
        const bool detached = wendral::RunBehindBarrier(function, QUORLIN_SOURCE, false,
                                                        [this]
                                                        {
                                                            m_clientIfc->detach();
                                                            return true;
                                                        });
        if (detached)
            break;
    }
    m_apiAttached = false;
}

std::int32_t CVpnQuorlin::Stop(std::uint32_t reason)
{
    return Guarded("CVpnQuorlin::Stop", PRESENTATION_WRONG_STATE,
                   [this, reason] { return DoStop(reason); });
}

std::int32_t CVpnQuorlin::DoStop(std::uint32_t reason)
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
    // A client that cannot say whether the tunnel is up is taken as not connected: the stop
    // then completes at once instead of waiting for a disconnect that may never come.
    const bool connected =
        reason != PRESENTATION_STOP_KEEP_CONNECTION &&
        wendral::RunBehindBarrier("CVpnQuorlin::Stop", QUORLIN_SOURCE, false,
                                  [this] { return m_clientIfc->isConnected(true); });
    if (connected)
    {
        // The tunnel goes down first; the disconnect handling sees m_stopRequested and
        // starts the stop proper once the state says disconnected.
        const std::int32_t kind =
            reason == PRESENTATION_STOP_DISCONNECT_REASON1 ? DisconnectReason1 : DisconnectReason0;
        if (!m_eventQueue.Push(kind))
            return PRESENTATION_WRONG_STATE;
        m_stopRequested = true;
        RestartEndedWorker();
        return PRESENTATION_OK;
    }
    return InitiateStopProcess();
}

std::int32_t CVpnQuorlin::Unregister()
{
    return Guarded("CVpnQuorlin::Unregister", PRESENTATION_WRONG_STATE,
                   [this] { return DoUnregister(); });
}

std::int32_t CVpnQuorlin::DoUnregister()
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
        // The worker thread's Detach needs m_lock: wait with the lock released. The stop
        // item needs no memory, and the worker takes it after the API call in progress.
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
    if (m_apiAttached)
        DetachClient("CVpnQuorlin::Unregister");
    DestroyClientIfc();
    lock.Relock();
    return PRESENTATION_WRONG_STATE;
}

bool CVpnQuorlin::IsUIEnabled()
{
    return Guarded("CVpnQuorlin::IsUIEnabled", false,
                   [this]
                   {
                       std::lock_guard<std::mutex> guard(m_apiObjectLock);
                       return m_clientIfc ? m_clientIfc->isAvailable() : false;
                   });
}

std::int32_t CVpnQuorlin::GetIdentity(char* buffer, std::uint32_t* size)
{
    return CopyToBuffer(QUORLIN_IDENTITY, std::strlen(QUORLIN_IDENTITY), buffer, size);
}

std::int32_t CVpnQuorlin::GetLabel(char* buffer, std::uint32_t* size)
{
    // The label is translated, which takes memory: the one identity query that can fail so.
    return Guarded("CVpnQuorlin::GetLabel", PRESENTATION_WRONG_STATE,
                   [&]() -> std::int32_t
                   {
                       if (!size)
                           return PRESENTATION_NULL_POINTER;
                       const std::optional<std::string> label =
                           wendral::WideToUtf8(UITranslator::Translate(UITranslator::VPN));
                       if (!label)
                           return PRESENTATION_WRONG_STATE;
                       return CopyToBuffer(label->c_str(), label->size(), buffer, size);
                   });
}

std::int32_t CVpnQuorlin::GetDisplayVersion(char* buffer, std::uint32_t* size)
{
    return CopyToBuffer(QUORLIN_DISPLAY_VERSION, std::strlen(QUORLIN_DISPLAY_VERSION), buffer,
                        size);
}

std::int32_t CVpnQuorlin::Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                                  std::uint32_t* size)
{
    return Guarded("CVpnQuorlin::Encrypt", PRESENTATION_WRONG_STATE,
                   [&] { return EncryptUnguarded(clearText, length, buffer, size); });
}

std::int32_t CVpnQuorlin::Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                                  std::uint32_t* size)
{
    return Guarded("CVpnQuorlin::Decrypt", PRESENTATION_WRONG_STATE,
                   [&] { return DecryptUnguarded(hexText, length, buffer, size); });
}

std::int32_t CVpnQuorlin::EventNotification(const char* eventDocument)
{
    return Guarded("CVpnQuorlin::EventNotification", PRESENTATION_WRONG_STATE,
                   [this, eventDocument] { return DoEventNotification(eventDocument); });
}

std::int32_t CVpnQuorlin::DoEventNotification(const char* eventDocument)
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

void CVpnQuorlin::WorkFailed(std::int32_t type)
{
    CLockHolder lock(m_lock);
    if (!m_stopRequested || !m_clientIfc)
        return;
    if (type == EventQueueItemType::ProcessApiEvents && m_clientIfc->isConnected(true))
        return; // the disconnect's own report is still to come
    WENDRAL_LOG(LOG_ERROR, "CVpnQuorlin::WorkFailed", QUORLIN_SOURCE,
                "Work of kind %d failed while a stop waited for the disconnect; the stop goes "
                "on.",
                static_cast<int>(type));
    CompleteRequestedStop();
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
    // path led to it. Nothing below throws: the client is detached and forgotten, and the
    // host hears OnStopComplete, whatever the client's detach or the host's callback throw.
    m_eventQueue.Clear();
    m_stopRequested = false;
    m_connectPromptInfo = nullptr;
    m_preferenceInfo.reset();
    if (m_apiAttached)
        DetachClient("CVpnQuorlin::Detach");
    DestroyClientIfc();
    // What was kept warm for the next notice is not kept across a stop.
    wendral::RunBehindBarrier("CVpnQuorlin::Detach", QUORLIN_SOURCE,
                              [this]
                              {
                                  if (!m_noticeTextInUse)
                                      std::string().swap(m_noticeText);
                                  XmlPoolBlocks::Release();
                              });
    if (m_presentationCB)
    {
        wendral::RunBehindBarrier("CVpnQuorlin::Detach", QUORLIN_SOURCE,
                                  [this] { m_presentationCB->OnStopComplete(m_hostContext); });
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

void CVpnQuorlin::HandleEventAvailable() noexcept
{
    // Comes on the API's threads, where nothing may be thrown: a signal needs no memory.
    m_eventQueue.Signal();
}

bool CVpnQuorlin::AcceptsStatsReports()
{
    // While a stop waits (for the disconnect, or queued), the reports are only cosmetic and
    // each can be large: they are passed over, so that the stop is reached however fast
    // they come.
    if (m_eventQueue.StopQueued())
        return false;
    CLockHolder lock(m_lock);
    return !m_stopRequested;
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
    {
        // Cleared however OnNotice ends: a host callback that throws does not leave the
        // buffer marked in use for the module's life.
        const NoticeTextInUse inUse(m_noticeTextInUse);
        m_presentationCB->OnNotice(m_hostContext, m_noticeText.c_str());
    }
    // Statistics reports of tens of thousands of routes come every second and need their
    // megabytes each time; beyond that a rare huge notice does not keep its memory, and
    // once no large notice came for the quiet period the large buffer goes back too.
    const std::size_t capacity = m_noticeText.capacity();
    if (capacity <= QuietNoticeCapacity)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_noticeText.size() > QuietNoticeCapacity)
        m_noticeTextBusy = now;
    if (capacity > KeptNoticeCapacity ||
        now - m_noticeTextBusy >= std::chrono::seconds(XmlPoolBlocks::QuietSeconds))
        std::string().swap(m_noticeText);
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

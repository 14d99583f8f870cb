// The module test fixture.
#include "tests/support/ModuleFixture.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"

#include <utility>

namespace
{
// Bounds the wait for OnStopComplete in TearDown and StopAndWait, so that a stop which never
// completes cannot hang the run.
constexpr std::chrono::milliseconds kStopWait{5000};
constexpr std::chrono::milliseconds kBarrierWait{2000};
// Settle checks this limit only after a round has ended, so a last round begun just before 5000 ms
// can add its own barrier wait of up to 2000 ms.
constexpr std::chrono::milliseconds kSettleLimit{5000};

// Depth-first search for the first element (document order) whose "id" is `id`.
XmlNode FindById(const XmlNode& node, const char* id)
{
    // A null node goes in when a notice did not parse (see Root), and a null node comes out, which
    // callers treat as "not found".
    if (node.IsNull() || !id)
        return XmlNode();
    bool found = false;
    // The comparison stands left of && because its call sets `found`; swapped, the test would read
    // the initial false and never match.
    if (node.GetAttribute("id", found) == id && found)
        return node;
    // Each child's whole subtree is searched before its next sibling, so when an id occurs twice
    // the earlier one in the text wins and the later one cannot be reached by id.
    for (XmlNode child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        XmlNode hit = FindById(child, id);
        if (!hit.IsNull())
            return hit;
    }
    return XmlNode();
}

// Encrypt or Decrypt as a host calls it, through the contract's two calls; a failure is the
// test's.
using TextOperation = std::int32_t (CVpnQuorlin::*)(const char*, std::uint32_t, char*,
                                                    std::uint32_t*);
// A failure is reported with ADD_FAILURE, which does not end the test: the caller still gets
// `text` back and goes on. The ASSERT macros could not be used here, as they need a function
// returning void.
std::string CallAsHost(CVpnQuorlin& module, TextOperation operation, const char* name,
                       const std::string& input)
{
    const auto length = static_cast<std::uint32_t>(input.size());
    std::string text;
    const std::int32_t rc =
        PresentationReadText([&](char* buffer, std::uint32_t* size)
                             { return (module.*operation)(input.c_str(), length, buffer, size); },
                             text);
    if (rc != PRESENTATION_OK)
        ADD_FAILURE() << name << " returned " << rc;
    return text;
}
} // namespace

// ---- NoticeView -----------------------------------------------------------------------

NoticeView::NoticeView(const std::string& text)
    : m_text(text), m_doc(std::make_shared<XmlUINotice>(NoticeType::Update))
{
    // Parsing comes once, at construction. A failure is only remembered here; a test that needs
    // well-formed XML has to ask Valid().
    m_valid = m_doc->Parse(m_text.c_str());
}

bool NoticeView::Valid() const
{
    return m_valid;
}

const std::string& NoticeView::Text() const
{
    return m_text;
}

std::string NoticeView::Type() const
{
    return RootAttr("type");
}

std::string NoticeView::RootAttr(const char* name) const
{
    return Root().GetAttribute(name);
}

std::string NoticeView::PopupAttr(const char* name) const
{
    return Root().FirstChild("popup").GetAttribute(name);
}

bool NoticeView::Has(const char* id) const
{
    return !FindById(Root(), id).IsNull();
}

std::string NoticeView::Attr(const char* id, const char* attr) const
{
    return FindById(Root(), id).GetAttribute(attr);
}

bool NoticeView::HasAttr(const char* id, const char* attr) const
{
    bool found = false;
    FindById(Root(), id).GetAttribute(attr, found);
    return found;
}

XmlUICtrl NoticeView::Control(const char* id) const
{
    return XmlUICtrl(FindById(Root(), id));
}

std::vector<std::string> NoticeView::ChildNames(const char* id) const
{
    std::vector<std::string> names;
    const XmlNode control = FindById(Root(), id);
    for (XmlNode child = control.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.GetName());
    return names;
}

// Every lookup in the view starts here, so a notice that failed to parse, or has another root
// element, is searched as a null node.
XmlNode NoticeView::Root() const
{
    return m_valid ? m_doc->FirstNode("wdguiNotice") : XmlNode();
}

// ---- RecordingHost --------------------------------------------------------------------

void RecordingHost::OnNotice(std::uintptr_t hostContext, const char* notice)
{
    // The hook is copied under the lock and called without it. The mutex is not recursive, so a
    // hook that called NoticeCount or TakeNotices would otherwise deadlock. It runs before the
    // notice is recorded: inside the hook the count does not yet include this notice.
    std::function<void(const char*)> hook;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        hook = m_noticeHook;
    }
    if (hook)
        hook(notice);
    std::lock_guard<std::mutex> guard(m_mutex);
    // A null notice is recorded as an empty string, while the hook above has seen the null pointer
    // itself.
    m_pending.emplace_back(notice ? notice : "");
    // This is a running total that TakeNotices does not lower: after three notices, a take and one
    // more, one is pending and the count is 4. Settle relies on this to notice activity.
    ++m_noticeCount;
    m_noticeThreads.push_back(std::this_thread::get_id());
    m_contexts.push_back(hostContext);
    m_changed.notify_all();
}

void RecordingHost::OnStopComplete(std::uintptr_t hostContext)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        hook = m_stopHook;
    }
    // The hook runs before the completion is counted, so a hook that blocks also holds back
    // WaitForStopComplete.
    if (hook)
        hook();
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_stopCompletes;
    m_stopThreads.push_back(std::this_thread::get_id());
    // Notices and stop completions append to the same list, so Contexts() holds one entry for each
    // callback of either kind, in the order recorded.
    m_contexts.push_back(hostContext);
    m_changed.notify_all();
}

std::vector<std::string> RecordingHost::TakeNotices()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> taken;
    taken.swap(m_pending);
    return taken;
}

std::size_t RecordingHost::NoticeCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_noticeCount;
}

int RecordingHost::StopCompleteCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stopCompletes;
}

// `count` is a total since this host was created, not a number of further completions. Callers
// read StopCompleteCount before calling Stop and wait for that value plus one; a completion that
// arrives before the wait begins is then still seen, and the wait returns at once.
bool RecordingHost::WaitForStopComplete(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_stopCompletes >= count; });
}

std::vector<std::thread::id> RecordingHost::NoticeThreads() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_noticeThreads;
}

std::vector<std::thread::id> RecordingHost::StopCompleteThreads() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stopThreads;
}

std::vector<std::uintptr_t> RecordingHost::Contexts() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_contexts;
}

void RecordingHost::SetStopCompleteHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stopHook = std::move(hook);
}

// An empty function removes the hook, but a call that has already copied the old one may still run
// it after this returns.
void RecordingHost::SetNoticeHook(std::function<void(const char*)> hook)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_noticeHook = std::move(hook);
}

// ---- ModuleFixture --------------------------------------------------------------------

void ModuleFixture::SetUp()
{
    Sim().Reset();
    m_callsTaken = 0;
    CAppLog::SetVerbose(true);
    CAppLog::SetStderrEnabled(false);
    // The sink is in place before the module is constructed, so records written during
    // construction are kept too.
    m_sinkId = CAppLog::AddSink(
        [this](const LogRecord& record)
        {
            // The record is stored first and the hook called after the lock is released, so a hook
            // can find this record through Logs or HasLog without deadlocking.
            std::function<void(const LogRecord&)> hook;
            {
                std::lock_guard<std::mutex> guard(m_logMutex);
                m_logs.push_back(record);
                hook = m_logHook;
            }
            if (hook)
                hook(record);
        });
    m_module = std::make_unique<CVpnQuorlin>();
}

void ModuleFixture::TearDown()
{
    // The hook may refer to locals of the test body, which are gone by now, while the stop below
    // can still write records.
    SetLogHook(nullptr);
    // The pointer is null when the test has called DestroyModule.
    if (m_module)
    {
        const int before = m_host.StopCompleteCount();
        // Only an accepted stop is waited for; after a refused one, for instance when the test has
        // already unregistered, the wait would just use up its time limit.
        if (m_module->Stop(PRESENTATION_STOP_KEEP_CONNECTION) == PRESENTATION_OK)
            m_host.WaitForStopComplete(before + 1, kStopWait);
        m_module->Unregister(); // -10 (and a record) when the test unregistered already
        m_module.reset();
    }
    // The sink captures this fixture, so it must go before the fixture does, but only after the
    // module is destroyed, so that the module's last records still have somewhere to go.
    CAppLog::RemoveSink(m_sinkId);
    CAppLog::SetStderrEnabled(true);
    CAppLog::SetVerbose(false);
    Sim().Reset();
}

CVpnQuorlin& ModuleFixture::Module()
{
    return *m_module;
}

VpnApiSim& ModuleFixture::Sim()
{
    return VpnApiSim::Instance();
}

RecordingHost& ModuleFixture::Host()
{
    return m_host;
}

void ModuleFixture::DestroyModule()
{
    m_module.reset();
}

int32_t ModuleFixture::Register(const std::string& commandLine)
{
    const int32_t rc = m_module->Register(commandLine.c_str(), HostContext, &m_host, nullptr);
    // Only a registration made through this method sets the flag. A test that calls
    // Module().Register itself leaves it false, which is why Start also accepts
    // PRESENTATION_ALREADY_REGISTERED.
    if (rc == PRESENTATION_OK)
        m_registered = true;
    return rc;
}

int32_t ModuleFixture::Start()
{
    if (!m_registered)
    {
        const int32_t rc = Register("");
        if (rc != PRESENTATION_OK && rc != PRESENTATION_ALREADY_REGISTERED)
            return rc;
    }
    const int32_t rc = m_module->Start();
    Settle();
    return rc;
}

void ModuleFixture::StopAndWait(uint32_t reason)
{
    const int before = m_host.StopCompleteCount();
    const int32_t rc = m_module->Stop(reason);
    // A fatal assertion leaves only this method; the calling test continues unless it checks for
    // the failure.
    ASSERT_EQ(rc, PRESENTATION_OK) << "Stop(" << reason << ")";
    ASSERT_TRUE(m_host.WaitForStopComplete(before + 1, kStopWait)) << "no OnStopComplete";
}

void ModuleFixture::Settle()
{
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    // Three counts stand for all visible activity: notices, log records and API calls. The log
    // lock is released before the host and the simulator are asked, so no two locks are held
    // together here.
    auto snapshot = [this]
    {
        std::size_t logs = 0;
        {
            std::lock_guard<std::mutex> guard(m_logMutex);
            logs = m_logs.size();
        }
        return std::make_tuple(m_host.NoticeCount(), logs, Sim().Calls().size());
    };
    // A marker can be delivered by a ProcessEvents item that the module queued before the
    // work being waited for (one whose callbacks an earlier item already delivered), so one
    // quiet round proves nothing: the items of later rounds are queued behind that work.
    int quietRounds = 0;
    // One round is a barrier with equal counts before and after it, and any change starts the
    // count again: change, quiet, quiet, change, quiet, quiet, quiet gives 0, 1, 2, 0, 1, 2, 3 and
    // ends there. A failed barrier or the time limit also ends the loop, without failing the test.
    // With nothing attached it returns at once.
    while (Sim().IsAttached())
    {
        const auto before = snapshot();
        if (!Sim().Barrier(kBarrierWait))
            break;
        quietRounds = snapshot() == before ? quietRounds + 1 : 0;
        if (quietRounds >= 3 || std::chrono::steady_clock::now() > deadline)
            break;
    }
}

int32_t ModuleFixture::SendEvent(const std::string& xml)
{
    const int32_t rc = m_module->EventNotification(xml.c_str());
    Settle();
    return rc;
}

std::vector<std::string> ModuleFixture::TakeNotices()
{
    return m_host.TakeNotices();
}

std::vector<NoticeView> ModuleFixture::TakeNoticeViews()
{
    std::vector<NoticeView> views;
    for (const std::string& text : m_host.TakeNotices())
        views.emplace_back(text);
    return views;
}

std::vector<ApiCall> ModuleFixture::TakeCalls()
{
    std::vector<ApiCall> calls = Sim().Calls();
    if (m_callsTaken > calls.size())
        m_callsTaken = 0; // the simulator was reset or cleared in between
    // Only the calls since the last take are returned: with three taken and five recorded, the
    // fourth and fifth. The simulator's own list is left whole, so Sim().Calls() still shows
    // everything.
    std::vector<ApiCall> taken(calls.begin() + static_cast<std::ptrdiff_t>(m_callsTaken),
                               calls.end());
    m_callsTaken = calls.size();
    return taken;
}

std::vector<LogRecord> ModuleFixture::Logs() const
{
    std::lock_guard<std::mutex> guard(m_logMutex);
    return m_logs;
}

bool ModuleFixture::HasLog(char importance, const std::string& message) const
{
    std::lock_guard<std::mutex> guard(m_logMutex);
    for (const LogRecord& record : m_logs)
        if (record.importance == importance && record.message == message)
            return true;
    return false;
}

int ModuleFixture::CountLog(const std::string& message) const
{
    std::lock_guard<std::mutex> guard(m_logMutex);
    int count = 0;
    for (const LogRecord& record : m_logs)
        if (record.message == message)
            ++count;
    return count;
}

std::string ModuleFixture::EncryptForHost(const std::string& clear)
{
    return CallAsHost(*m_module, &CVpnQuorlin::Encrypt, "Encrypt", clear);
}

std::string ModuleFixture::DecryptForHost(const std::string& hex)
{
    return CallAsHost(*m_module, &CVpnQuorlin::Decrypt, "Decrypt", hex);
}

void ModuleFixture::SetLogHook(std::function<void(const LogRecord&)> hook)
{
    std::lock_guard<std::mutex> guard(m_logMutex);
    m_logHook = std::move(hook);
}

void ModuleFixture::StartDisconnected()
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    PassState(ConnectionState::Disconnected, L"Disconnected");
}

void ModuleFixture::PassState(int state, const wchar_t* text)
{
    Sim().InjectState(state, ConnectionSubState::None, text);
    // Settling has to come before the two takes, or late results of this state would show up in
    // the test's next take. The takes discard what was collected, while log records and the
    // running notice count stay.
    Settle();
    TakeNotices();
    TakeCalls();
}

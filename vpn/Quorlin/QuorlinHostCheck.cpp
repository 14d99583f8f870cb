// The host checker; see QuorlinHostCheck.h.
#include "vpn/Quorlin/QuorlinHostCheck.h"

#include "platform/runtime/CAppLog.h"
#include "vpn/Quorlin/Quorlin.h"

#include "xmlui/RapidXmlConfig.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* CHECK_SOURCE = "vpn/Quorlin/QuorlinHostCheck";
// The limit is exclusive: a notice is reported only when the host's OnNotice took longer than one
// second.
constexpr auto SlowNotice = std::chrono::seconds(1);

// The values index both Breaches and Checked::counts, so BreachCount must stay last.
enum Breach
{
    FromCallback,
    UnregisterBeforeStopComplete,
    StopTwice,
    AfterUnregister,
    UnknownHandler,
    SubmitList,
    ClearPassword,
    SlowOnNotice,
    NeverDisposed,
    BreachCount
};

// Rows stand in the order of Breach. A new kind needs its row at the same position: a missing one
// still compiles and leaves null texts for the log, and a swapped one gives the wrong advice.
const struct
{
    const char* name;
    const char* instead;
} Breaches[BreachCount] = {
    {"call from a callback",
     "call Register, Start, Stop and Unregister from a host thread, never from inside OnNotice "
     "or OnStopComplete nor on the plug-in's worker thread, and hand the work to the UI thread "
     "(docs/host-guide.md#threads-and-locks)"},
    {"Unregister before OnStopComplete",
     "Stop, wait for OnStopComplete, then Unregister (docs/host-guide.md#lifecycle-and-result-"
     "codes)"},
    {"Stop twice",
     "Stop once per Start and wait for OnStopComplete (only Stop(2) may follow a Stop(0) or "
     "Stop(1) whose stop does not end) (docs/host-guide.md#lifecycle-and-result-codes)"},
    {"call after Unregister", "Register again before any other call: after Unregister only dispose "
                              "(docs/host-guide.md#lifecycle-and-result-codes)"},
    {"event for a handler not on the screen",
     "send only the handler names that the notices received so far give, of controls still "
     "shown (docs/host-guide.md#handlers-and-submit-lists)"},
    {"event fields differ from the submit list",
     "send one child element for each id of the control's submit list (its OnPressID, "
     "OnSelectID ...), no more and no fewer (docs/host-guide.md#handlers-and-submit-lists)"},
    {"password not in protected form",
     "send a passwordbox's value as Encrypt gives it (an empty password as value=\"\") "
     "(docs/host-guide.md#text-protection)"},
    {"OnNotice kept the worker",
     "copy the notice and return from OnNotice within moments, and draw on the UI thread "
     "(docs/host-guide.md#threads-and-locks)"},
    {"module never disposed",
     "dispose of every plug-in object the host created (DisposePlugin, DisposeCbasedPlugin) "
     "(docs/host-guide.md#lifecycle-and-result-codes)"},
};

enum class InCallback
{
    None,
    Notice,
    StopComplete,
};

// Host calls now open on this thread, raised by Enter and lowered by Leave. OnNotice reads it to
// tell a notice sent from within a host call (above 0) from one sent on the worker thread (0).
thread_local int t_entryDepth = 0;
// The callback this thread is inside. Being per thread, it does not blame a host thread that calls
// while another thread is in OnNotice.
thread_local InCallback t_callback = InCallback::None;

bool EnvironmentAsks()
{
    const char* value = std::getenv("QUORLIN_CHECK_HOST");
    return value && std::strcmp(value, "1") == 0;
}

// Matches whole words between single spaces, so "-a -checkhost" has the word and "-checkhosts"
// does not. A null line reads as empty. The loop ends because the last word sets end to the size,
// which puts start one past it.
bool HasWord(const char* line, const char* word)
{
    const std::string text = line ? line : "";
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, word) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Sorted so that two lists compare equal whatever their order; duplicates are kept. "b,a" gives
// {a, b}, an empty text gives no item, and "a," gives an empty item beside a. The list must not be
// null.
std::vector<std::string> SplitList(const char* list)
{
    std::vector<std::string> out;
    std::string item;
    for (const char* p = list; *p; ++p)
    {
        if (*p == ',')
        {
            out.push_back(item);
            item.clear();
        }
        else
            item += *p;
    }
    if (!item.empty() || !out.empty())
        out.push_back(item);
    std::sort(out.begin(), out.end());
    return out;
}

// Tests the shape only: an even number of hex digits, at least 16. CheckEvent then asks the
// module's Decrypt about a value that passes.
bool LooksProtected(const std::string& value)
{
    return value.size() % 2 == 0 && value.size() >= 16 &&
           value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Null means the attribute is missing, while an attribute without text gives "". The pointer leads
// into the parsed buffer and is valid only as long as that buffer.
const char* Attribute(const rapidxml::xml_node<char>* node, const char* name)
{
    const rapidxml::xml_attribute<char>* a = node->first_attribute(name);
    return a ? a->value() : nullptr;
}

// What the host has been shown: every handler name with its submit list and the popup it
// belongs to ("" for the page), and every control id with its element's name.
struct Screen
{
    struct Handler
    {
        std::string popup;
        std::vector<std::string> submit; // sorted
    };
    std::map<std::string, Handler> handlers;
    std::map<std::string, std::string> elements;

    // Forgets a closed popup's handlers, so a later event naming one counts as UnknownHandler.
    // erase returns the next iterator, which keeps the loop valid after a removal.
    void Drop(const std::string& popup)
    {
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second.popup == popup ? handlers.erase(it) : std::next(it);
    }
    // Adds to what earlier notices showed, going down the tree with the id of the nearest
    // enclosing popup. A handler name seen again takes its newest submit list and owner.
    void Walk(rapidxml::xml_node<char>* node, const std::string& popup)
    {
        for (auto* e = node->first_node(); e; e = e->next_sibling())
        {
            if (e->type() != rapidxml::node_element)
                continue;
            const char* id = Attribute(e, "id");
            std::string owner = popup;
            if (std::strcmp(e->name(), "popup") == 0 && id)
            {
                owner = id;
                const char* dispose = Attribute(e, "dispose");
                // A disposed popup is gone from the screen, so its own children are not read
                // either.
                if (dispose && std::strcmp(dispose, "true") == 0)
                {
                    Drop(owner);
                    continue;
                }
            }
            if (id)
                elements[id] = e->name();
            for (auto* a = e->first_attribute(); a; a = a->next_attribute())
            {
                const std::string name = a->name();
                // Keeps OnPress and skips OnPressID, which is read below as the submit list of
                // OnPress. With OnPress="h" and OnPressID="b,a", handler h gets the sorted list
                // {a, b}; without an OnPressID its list is empty and its event may carry no
                // fields.
                if (name.size() < 3 || name.compare(0, 2, "On") != 0 ||
                    name.compare(name.size() - 2, 2, "ID") == 0)
                    continue;
                const char* list = Attribute(e, (name + "ID").c_str());
                handlers[a->value()] =
                    Handler{owner, list ? SplitList(list) : std::vector<std::string>()};
            }
            Walk(e, owner);
        }
    }
};

// One module's record, which is also the callback the module gets in place of the host's: it notes
// each notice and then passes it on to host.
struct Checked final : IPresentationCB
{
    CVpnQuorlin* module = nullptr;
    IPresentationCB* host = nullptr;
    // everRegistered stays true after Unregister, which tells a call that comes too late from one
    // made before the first Register.
    bool registered = false, everRegistered = false, started = false;
    // stopPending lasts from a Stop of a running plug-in to its OnStopComplete. stopCompleteBegun
    // stays set until the next setup notice or Register.
    bool stopPending = false, stopCompleteBegun = false;
    std::uint32_t stopReason = 0;
    std::thread::id worker;
    unsigned counts[BreachCount] = {};
    Screen screen;

    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;
};

// Guards the map and the records' state. It is not recursive, so it must be free while the host's
// callbacks run: a host that calls the plug-in from inside one comes back through Enter, which
// locks it.
std::mutex g_mutex;
std::map<const CVpnQuorlin*, std::unique_ptr<Checked>>& Modules()
{
    static auto* modules = new std::map<const CVpnQuorlin*, std::unique_ptr<Checked>>();
    return *modules; // outlives every static destructor: the end-of-process check reads it
}

// Counts the breach; the first of its kind in this module is logged.
void Note(Checked& c, Breach b, const std::string& what)
{
    if (c.counts[b]++ != 0)
        return;
    CAppLog::LogDebugMessage("CHostCheck::Note", CHECK_SOURCE, __LINE__, LOG_WARNING,
                             "Host check, breach \"%s\": %s. Instead: %s.", Breaches[b].name,
                             what.c_str(), Breaches[b].instead);
}

// Runs at each Unregister. The counts are not reset by a new Register, so a second run's summary
// includes the first run's breaches. Two kinds read as "Stop twice" x2, "call after Unregister"
// x1, with a total of 3.
void Summary(const Checked& c)
{
    std::string text;
    unsigned total = 0;
    for (int b = 0; b < BreachCount; ++b)
        if (c.counts[b])
        {
            total += c.counts[b];
            text += std::string(text.empty() ? "" : ", ") + "\"" + Breaches[b].name + "\" x" +
                    std::to_string(c.counts[b]);
        }
    if (total == 0)
        CAppLog::LogDebugMessage("CHostCheck::Summary", CHECK_SOURCE, __LINE__, LOG_INFO,
                                 "Host check summary: no breach.");
    else
        CAppLog::LogDebugMessage("CHostCheck::Summary", CHECK_SOURCE, __LINE__, LOG_WARNING,
                                 "Host check summary: %u breaches: %s.", total, text.c_str());
}

// HostCheckForget removes a module's record, so whatever is left in the map at exit was never
// disposed of.
void AtExit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& m : Modules())
        Note(*m.second, NeverDisposed, "a plug-in object was still alive when the process ended");
}

const char* CallName(HostCall call)
{
    switch (call)
    {
    case HostCall::Register:
        return "Register";
    case HostCall::Start:
        return "Start";
    case HostCall::Stop:
        return "Stop";
    case HostCall::Unregister:
        return "Unregister";
    case HostCall::Event:
        return "EventNotification";
    }
    return "";
}

// Compares an event with the screen the notices built up: first its handler name, then its
// password values, then its set of fields. A document without a wdguiEvent root or an id is passed
// over. Runs with g_mutex held.
void CheckEvent(Checked& c, const char* document)
{
    // rapidxml parses in place and writes into its buffer, so it works on a copy, terminator
    // included, and the module gets the caller's text unchanged.
    std::vector<char> text(document, document + std::strlen(document) + 1);
    rapidxml::xml_document<char> doc;
    try
    {
        doc.parse<0>(text.data());
    }
    catch (const std::exception&)
    {
        return; // the module logs a document it cannot read
    }
    const auto* root = doc.first_node("wdguiEvent");
    const char* id = root ? Attribute(root, "id") : nullptr;
    if (!id)
        return;
    const std::string handler(id);
    const auto it = c.screen.handlers.find(handler);
    if (it == c.screen.handlers.end())
        return Note(c, UnknownHandler, "EventNotification names \"" + handler + "\"");
    std::vector<std::string> fields;
    for (auto* e = root->first_node(); e; e = e->next_sibling())
    {
        const char* field = Attribute(e, "id");
        if (!field)
            continue;
        const std::string name(field);
        fields.push_back(name);
        const auto element = c.screen.elements.find(name);
        // Either source is enough: the event's own element name, or the element the screen showed
        // under this id. A password sent under another element name is therefore still checked.
        const bool password =
            std::strcmp(e->name(), "passwordbox") == 0 ||
            (element != c.screen.elements.end() && element->second == "passwordbox");
        const char* value = Attribute(e, "value");
        if (!password || !value || !*value)
            continue;
        const std::string v(value);
        std::uint32_t size = 0;
        // With a null buffer Decrypt is only asked for the size, so the clear text is never
        // fetched here. PRESENTATION_BUFFER_TOO_SMALL then counts as success, because the value
        // could be read.
        const std::int32_t rc =
            LooksProtected(v)
                ? c.module->Decrypt(v.c_str(), static_cast<std::uint32_t>(v.size()), nullptr, &size)
                : PRESENTATION_WRONG_STATE;
        if (rc != PRESENTATION_OK && rc != PRESENTATION_BUFFER_TOO_SMALL)
            Note(c, ClearPassword, "\"" + handler + "\" carries \"" + name + "\" not from Encrypt");
    }
    std::sort(fields.begin(), fields.end());
    // Both lists are sorted, so the order of the fields is free but their number is not: {a, a}
    // differs from {a}.
    if (fields != it->second.submit)
        Note(c, SubmitList,
             "\"" + handler + "\" carries other fields than its control's submit list");
}

// The lifecycle's order: what this call breaks, if anything (g_mutex held).
void CheckOrder(Checked& c, HostCall call, std::uint32_t reason)
{
    // Events are exempt, as the host may send one from any thread. A set t_callback catches calls
    // made inside a callback, the worker's id those made on that thread outside one.
    if (call != HostCall::Event &&
        (t_callback != InCallback::None || std::this_thread::get_id() == c.worker))
        Note(c, FromCallback,
             std::string(CallName(call)) + (t_callback == InCallback::Notice
                                                ? " was called from inside OnNotice"
                                            : t_callback == InCallback::StopComplete
                                                ? " was called from inside OnStopComplete"
                                                : " was called on the plug-in's worker thread"));
    // Ends the check here, so one late call is not also counted as a Stop or Unregister breach.
    if (call != HostCall::Register && !c.registered && c.everRegistered)
        return Note(c, AfterUnregister, std::string(CallName(call)) + " came after Unregister");
    if (call == HostCall::Stop)
    {
        // While a stop is pending, only PRESENTATION_STOP_KEEP_CONNECTION may follow, and only
        // once: after Stop(0), another Stop(0) is a breach. The last condition catches a Stop that
        // comes after the run has already completed.
        if ((c.stopPending &&
             (reason == c.stopReason || reason != PRESENTATION_STOP_KEEP_CONNECTION)) ||
            (!c.started && c.stopCompleteBegun))
            Note(c, StopTwice,
                 "Stop(" + std::to_string(reason) + ") followed a Stop of the same run");
        // A Stop before the setup notice leaves nothing pending, since no OnStopComplete has to be
        // awaited.
        c.stopPending = c.started;
        c.stopReason = reason;
    }
    if (call == HostCall::Unregister)
    {
        if (c.started && !c.stopCompleteBegun)
            Note(c, UnregisterBeforeStopComplete, "Unregister came while the plug-in ran");
        c.registered = false;
        Summary(c);
    }
}

void Checked::OnNotice(std::uintptr_t hostContext, const char* notice)
{
    try
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // At depth 0 no host call is open on this thread, so the plug-in itself is delivering and
        // this is its worker. Without the test, a notice sent during a host call would mark the
        // host's thread as the worker.
        if (t_entryDepth == 0)
            worker = std::this_thread::get_id();
        std::vector<char> text(notice, notice + std::strlen(notice) + 1);
        rapidxml::xml_document<char> doc;
        {
            doc.parse<0>(text.data());
            if (auto* root = doc.first_node("wdguiNotice"))
            {
                const char* type = Attribute(root, "type");
                // A setup notice begins a new run: handlers of the earlier screen no longer count,
                // and the stop flags start afresh. It must be handled before Walk, which fills the
                // new screen from this same notice.
                if (type && std::strcmp(type, "setup") == 0)
                {
                    screen = Screen();
                    started = true;
                    stopPending = stopCompleteBegun = false;
                }
                screen.Walk(root, "");
            }
        }
    }
    catch (const std::exception&)
    {
        // A notice the checker cannot read is still delivered.
    }
    const InCallback outer = t_callback;
    // Set only around the host's code, after the lock is released, so CheckOrder sees it for calls
    // the host makes from in here. The outer value is put back because callbacks can nest.
    t_callback = InCallback::Notice;
    const auto begin = std::chrono::steady_clock::now();
    host->OnNotice(hostContext, notice);
    const auto spent = std::chrono::steady_clock::now() - begin;
    t_callback = outer;
    if (spent > SlowNotice)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Note(*this, SlowOnNotice,
             "OnNotice returned after " +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()) +
                 " ms");
    }
}

void Checked::OnStopComplete(std::uintptr_t hostContext)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Set before the host is told, because the host may wake another thread that calls
        // Unregister while OnStopComplete is still running; that call is in order.
        stopCompleteBegun = true;
        started = stopPending = false;
    }
    const InCallback outer = t_callback;
    t_callback = InCallback::StopComplete;
    host->OnStopComplete(hostContext);
    t_callback = outer;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A thread id can be reused once its thread has ended, and a host thread that got it would be
    // taken for the worker.
    worker = std::thread::id(); // the worker thread ends after this
}
} // namespace

// Starts from the environment and is only ever switched on: one module registered with -checkhost
// turns it on for the whole process.
std::atomic<bool> g_hostCheckOn{EnvironmentAsks()};

void CHostCheckScope::Enter(CVpnQuorlin* module, HostCall call, std::uint32_t reason,
                            const char* document)
{
    // Counted before the lookup, so that Leave balances it even for a module without a record,
    // such as one at its first Register.
    ++t_entryDepth;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = Modules().find(module);
    if (it == Modules().end())
        return;
    Checked& c = *it->second;
    // Checking never changes what the call does: a check that runs out of memory is
    // left out.
    try
    {
        // An event after Unregister is reported by CheckOrder alone; its handler and fields are
        // not checked as well.
        const bool registered = c.registered;
        CheckOrder(c, call, reason);
        if (call == HostCall::Event && document && registered)
            CheckEvent(c, document);
    }
    catch (const std::exception&)
    {
    }
}

void CHostCheckScope::Leave()
{
    --t_entryDepth;
}

// Gives the module the callback to use: the host's own when checking is off, otherwise the record,
// which the map keeps owning. Registering again reuses the record with its counts and resets the
// run's flags.
IPresentationCB* HostCheckWatch(CVpnQuorlin* module, const char* commandLine,
                                IPresentationCB* callback)
{
    const bool word = HasWord(commandLine, "-checkhost");
    if (!word && !HostCheckOn())
        return callback;
    // Several modules share one exit handler; registering it for each would count NeverDisposed
    // more than once per object.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(AtExit); });
    g_hostCheckOn.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<Checked>& c = Modules()[module];
    if (!c)
        c = std::make_unique<Checked>();
    c->module = module;
    c->host = callback;
    c->registered = c->everRegistered = true;
    c->started = c->stopPending = c->stopCompleteBegun = false;
    return c.get();
}

// Destroys the record HostCheckWatch handed out as callback, so the module must send no notice
// through it afterwards. A module that was not watched has no entry, and nothing happens.
void HostCheckForget(const CVpnQuorlin* module)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Modules().erase(module);
}

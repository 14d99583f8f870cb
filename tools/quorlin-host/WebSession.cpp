// The host behind the browser page; see WebSession.h.
#include "tools/quorlin-host/WebSession.h"

#include "platform/vpnapi/SimulatorSteps.h"
#include "tools/quorlin-host/WebView.h"

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

namespace
{
// The same servers as the demo's story, and a few preferences for the preferences page:
// two checkboxes (one with a choice nested under it) and a choice list.
const char* const kSetting =
    R"({"vpn":"set","hosts":["vpn.example.com","eu.vpn.example.com","us.vpn.example.com"],)"
    R"("default_host":"vpn.example.com","modes":[256],"preferences":[)"
    R"({"id":1,"name":"AutoConnect","label":"Connect on start","type":6,"value":"true",)"
    R"("entry_value":"true"},)"
    R"({"id":2,"name":"AutoConnectHost","label":"Server to connect to","type":3,)"
    R"("value":"vpn.example.com","entry_value":"vpn.example.com",)"
    R"("options":["vpn.example.com","eu.vpn.example.com"],"depth":1},)"
    R"({"id":3,"name":"Minimize","label":"Minimize when connected","type":6,"value":"false",)"
    R"("entry_value":"false"},)"
    R"({"id":4,"name":"Theme","label":"Theme","type":3,"value":"Light","entry_value":"Light",)"
    R"("options":["Light","Dark"]}]})";

// The names of the rows that the page may send, as a list for a message; `all` tells
// whether that is every row.
template <typename Row> std::string PageSteps(const std::vector<Row>& rows, bool& all)
{
    // The names are joined with a comma and a space before each but the first: rows a, b and c
    // with b not for the page give "a, c" and set `all` to false. An empty table gives "" and
    // leaves `all` true.
    std::string names;
    all = true;
    for (const Row& row : rows)
        if (row.fromPage)
            names += (names.empty() ? "" : ", ") + std::string(row.name);
        else
            all = false;
    return names;
}

// Why the page may not send the step `name`, of the host's or the simulator's: the steps
// it may send.
std::string PageRefusal(const std::string& name)
{
    bool everyHostStep = false;
    bool everySimulatorStep = false;
    const std::string host = PageSteps(CScenarioRunner::HostSteps(), everyHostStep);
    const std::string simulator = PageSteps(SimulatorSteps(), everySimulatorStep);
    // The simulator's names are listed only when some row of its table is withheld from the page;
    // otherwise the bare words "the simulator's" already cover them all.
    return "the page runs a person's steps (" + host + ") and the simulator's" +
           (everySimulatorStep ? std::string() : " (" + simulator + ")") + ", not \"" +
           CTranscript::Excerpt(name) + "\"";
}

// Null when the page may send `step`, else why not. What is no step of either table, or
// no step at all, is left to the runner, which says why it cannot run it.
std::optional<std::string> PageRefuses(const Json& step)
{
    // A line that is not JSON arrives here as a discarded value, which is no object, so it passes
    // and the runner words the error.
    if (!step.is_object())
        return std::nullopt;
    if (step.contains("vpn"))
    {
        const Json& name = step["vpn"];
        const SimulatorStepRow* row =
            name.is_string() ? FindSimulatorStep(name.get<std::string>()) : nullptr;
        // A simulator name without a row passes, so that the runner answers it.
        if (row && !row->fromPage)
            return PageRefusal(row->name);
    }
    else if (step.contains("host") && step["host"].is_string())
    {
        const std::string name = step["host"].get<std::string>();
        const CScenarioRunner::HostStepRow* row = CScenarioRunner::FindHostStep(name);
        // Unlike an unknown simulator name, a host name without a row is refused here, with the
        // list of steps that the page may send.
        if (!row || !row->fromPage)
            return PageRefusal(name);
    }
    return std::nullopt;
}

// Text without the blanks at both ends; "" when it is nothing but blanks. For two spaces, "ab" and
// a line break, the first kept position is 2 and the last 3, so 3 - 2 + 1 = 2 characters are
// taken.
std::string Trimmed(const std::string& text)
{
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// What the wire panel shows of a record: a notice received or an event sent (the result
// of a step that sent one); null for any other record.
Json WireEntry(const Json& record)
{
    bool notice = false;
    const std::string* text = CTranscript::Document(record, notice);
    if (!text)
        return Json();
    Json wire = Json::object();
    wire["kind"] = notice ? "notice" : "event";
    // Only a notice goes through MaskedNotice, which works on its tags; an event's text is passed
    // on as CTranscript::Document gives it.
    wire["text"] = notice ? MaskedNotice(*text) : *text;
    return wire;
}

// Builds one server-sent event. The empty line at the end is what makes the browser deliver it,
// and the data has to stay on a single line, because a line break inside it would end the field.
std::string Event(const char* name, const Json& data)
{
    return std::string("event: ") + name + "\ndata: " + CTranscript::Line(data) + "\n\n";
}
} // namespace

// One piece of work for the host thread. The queue and then RunPending or End hold it by shared
// pointer, and whichever of those two takes it off the queue fulfils `done`, once; a second
// set_value would throw.
struct CWebSession::Request
{
    std::string line;    // a step
    std::string dismiss; // or a popup to close
    // The kind is told by this flag and not by `dismiss` being filled, so a request to close the
    // popup "" is still answered as a dismissal.
    bool isDismiss = false;
    std::promise<WebOutcome> done;
};

// ---------------------------------------------------------------------------------------
// Transcript records

void CWebSession::OnRecord(const Json& record, const std::string& line)
{
    // Made before the lock is taken: masking a notice of megabytes takes time, and the page
    // connections need the same lock to read.
    Json wire = WireEntry(record);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Whether an error belongs in the transcript is known only when the step has ended, so it
        // is set aside until RunLine knows the result. This holds for an error from any thread
        // that arrives in that time.
        if (m_inRequest && record.is_object() && record.contains("error"))
        {
            m_heldErrors.push_back(KeptRecord{record, line});
            return;
        }
        KeepLine(line);
        if (!wire.is_null())
        {
            // The size has to be read before the entry is moved into m_wire, which counts it
            // against kWireBytes.
            const std::size_t bytes = wire["text"].get_ref<const std::string&>().size();
            m_wire.Add(std::move(wire), bytes);
        }
    }
    m_changed.notify_all();
}

void CWebSession::KeepLine(const std::string& line)
{
    m_lines.Add(line, line.size());
}

// ---------------------------------------------------------------------------------------
// Host thread

CWebSession::CWebSession(const HostOptions& options, bool demoProfile)
    : m_transcript(nullptr, this), m_demoProfile(demoProfile),
      m_view(PageView(UiScreen(), [](const std::string&) { return std::string(); }))
{
    // Made in the body, when every member exists: a record that reaches OnRecord locks m_mutex and
    // fills m_lines, and both are declared after m_transcript and so constructed later than it.
    m_runner = std::make_unique<CScenarioRunner>(options, m_transcript, m_model);
}

CWebSession::~CWebSession()
{
    // The plug-in is taken down while the members are still alive, since its last records arrive
    // in OnRecord during Finish.
    End();
}

bool CWebSession::Begin(std::string& error)
{
    // These lines go straight to RunLine, past the page's check, and are recorded, so a saved
    // scenario begins with the same setting. The first one that fails ends the start, and nothing
    // is published then.
    std::vector<std::string> setting;
    if (m_demoProfile)
        setting.emplace_back(R"({"vpn":"profile","name":"demo"})");
    setting.emplace_back(kSetting);
    setting.emplace_back(R"({"host":"load"})");
    setting.emplace_back(R"({"host":"register","cmdline":""})");
    setting.emplace_back(R"({"host":"start"})");
    setting.emplace_back(R"({"vpn":"state","state":4,"sub":0,"text":"Disconnected"})");
    for (const std::string& line : setting)
    {
        const WebOutcome outcome = RunLine(line, true);
        if (!outcome.ok)
        {
            error = outcome.error;
            return false;
        }
    }
    // Gives the screen its first version, 1. A new cursor stands at 0, so it differs from the
    // published version and its first Next returns without waiting.
    Publish();
    return true;
}

WebOutcome CWebSession::RunLine(const std::string& line, bool record)
{
    {
        // Set before the runner is called, so that even the step's first error is held; the list
        // is emptied so that none is left over from an earlier step.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inRequest = true;
        m_heldErrors.clear();
    }
    // What is saved: the step as run, with a secret set into a control (a password, a
    // sign-on's result) masked.
    Json saved = Json::parse(line, nullptr, false);
    if (saved.is_object() && saved.value("host", Json()) == "set" && saved.contains("value") &&
        saved.contains("id") && saved["id"].is_string())
    {
        // Looked up before the step runs, because the step may change the screen and take the
        // control away.
        const UiFound target = m_model.Find(saved["id"].get<std::string>());
        if (target.found && IsSecretAttribute(target.control.name, "value", false))
            saved["value"] = "****";
    }
    // The runner gets the line as it came, with the secret in it; only `saved` is masked. The lock
    // is released first, because records may come back to OnRecord on this very thread, and a
    // std::mutex cannot be locked twice by one thread.
    const bool ok = m_runner->RunLine(line, 0);
    WebOutcome outcome;
    outcome.ok = ok;
    std::vector<KeptRecord> errors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the same lock that takes the held errors: an error that comes later goes
        // straight to the transcript, and none is left behind in the list. The held ones are added
        // after whatever else was recorded while the step ran.
        m_inRequest = false;
        errors.swap(m_heldErrors);
        if (ok)
        {
            // Errors of a step that ran (the plug-in's) belong to the transcript.
            for (const KeptRecord& e : errors)
                KeepLine(e.line);
            if (record && !saved.is_discarded())
                m_steps.push_back(CTranscript::Line(saved));
        }
    }
    if (!ok)
    {
        // Only the first error becomes the answer. For a step that failed, the held records end
        // here and do not enter the transcript.
        const Json first = errors.empty() ? Json() : errors.front().record["error"];
        outcome.error =
            first.is_string() ? first.get<std::string>() : std::string("the step could not be run");
    }
    return outcome;
}

WebOutcome CWebSession::Run(const Request& request)
{
    if (request.isDismiss)
    {
        // A copy of the screen, so closing the popup in the model does not disturb the loop over
        // it.
        const UiScreen screen = m_model.Snapshot();
        for (const auto& p : screen.popups)
            if (p.first == request.dismiss)
            {
                // These expect no answer: the host closes them by itself.
                const std::string type = p.second.Get("type");
                if (type != "message" && type != "notification" && type != "url_launch")
                    return WebOutcome{false, "only a message, a notification or a web-page "
                                             "request is dismissed by the host; the others "
                                             "answer the plug-in"};
                // This changes the model only; the Publish at the end of RunPending is what makes
                // the popup vanish from the pages.
                m_model.ClosePopup(request.dismiss);
                return WebOutcome{true, std::string()};
            }
        return WebOutcome{false,
                          "no popup \"" + CTranscript::Excerpt(request.dismiss) + "\" is open"};
    }
    // Trimmed before the test for line breaks: a step with a break after it is accepted, while two
    // steps in one request, or one object spread over lines, are refused. The saved scenario and
    // the transcript hold one record a line.
    const std::string line = Trimmed(request.line);
    if (line.empty() || line[0] == '#')
        return WebOutcome{false, "a step is one JSON object on one line"};
    if (line.find('\n') != std::string::npos)
        return WebOutcome{false, "a step is one JSON object on one line"};
    if (const std::optional<std::string> refusal = PageRefuses(Json::parse(line, nullptr, false)))
        return WebOutcome{false, *refusal};
    return RunLine(line, true);
}

void CWebSession::RunPending(std::chrono::milliseconds wait)
{
    std::shared_ptr<Request> request;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Closing ends the wait at once. One call takes at most one request, so others wait for
        // the next call; with none queued, the timeout still leads to Publish, which picks up what
        // the plug-in changed by itself.
        m_work.wait_for(lock, wait, [this] { return !m_queue.empty() || m_closed; });
        if (!m_queue.empty())
        {
            request = m_queue.front();
            m_queue.pop_front();
        }
    }
    if (request)
    {
        // The waiting page gets an answer whatever happens.
        WebOutcome outcome;
        try
        {
            outcome = Run(*request);
        }
        catch (const std::exception& e)
        {
            outcome = WebOutcome{false, std::string("the host failed: ") + e.what()};
        }
        // Answered before Publish, so a page may receive the outcome of its step before the patch
        // that shows its effect.
        request->done.set_value(std::move(outcome));
    }
    Publish();
}

void CWebSession::Publish()
{
    // Read before the patcher looks at the model. A change that slips in between leaves a newer
    // version behind, and the next call publishes again; read afterwards, such a change could be
    // taken as already published.
    const std::uint64_t version = m_model.Version();
    if (version == m_modelSeen)
        return;
    m_modelSeen = version;
    const DecryptFunction decrypt = [this](const std::string& t)
    { return m_runner->DecryptForDisplay(t); };
    // Only this thread changes the version: it is read here without the lock.
    const std::uint64_t to = m_viewVersion + 1;
    Json event{{"from", m_viewVersion}, {"to", to}};
    event["patches"] = m_patcher.Update(m_model, decrypt);
    // The text must be made here, while the patches are still in `event`: they are moved out below
    // to bring m_view up to date.
    std::string text = Event("patch", event);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t bytes = text.size();
        bool kept = false;
        if (ApplyPagePatches(m_view, std::move(event["patches"])))
            kept = m_patches.Add(PatchEvent{to, std::move(text)}, bytes);
        else
            m_view = PageView(m_patcher.Last(), decrypt);
        // A version whose patches are not kept (larger than the bound, or the view rebuilt
        // whole): every page behind is sent the whole screen, so that none skips it.
        if (!kept)
            m_patches = CNewestKept<PatchEvent>(kPatchBytes, kPatchKept);
        // The version changes under the same lock as the view and the patches, so Next and State
        // never see a number that does not fit them. A view rebuilt by PageView has no "version"
        // of its own, so it is set in either case.
        m_viewVersion = to;
        m_view["version"] = to;
    }
    m_changed.notify_all();
}

void CWebSession::End()
{
    std::deque<std::shared_ptr<Request>> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call, such as the destructor's after an explicit End, finds the session closed
        // and the runner gone, and has nothing left to do.
        if (m_closed && !m_runner)
            return;
        // Closing and emptying the queue are one step under the lock: a request is either in
        // `left` and answered below, or comes later and is refused by Queue. No caller is left
        // waiting for good.
        m_closed = true;
        left.swap(m_queue);
    }
    m_changed.notify_all();
    m_work.notify_all();
    for (const auto& r : left)
        r->done.set_value(WebOutcome{false, "the host is shutting down"});
    if (m_runner)
    {
        m_runner->Finish();
        m_runner.reset();
    }
}

// ---------------------------------------------------------------------------------------
// Any thread

WebOutcome CWebSession::Queue(std::shared_ptr<Request> request)
{
    // Taken before the request is queued: the pointer is moved away below, and the host thread may
    // fulfil the promise right after.
    std::future<WebOutcome> result = request->done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return WebOutcome{false, "the host is shutting down"};
        m_queue.push_back(std::move(request));
    }
    m_work.notify_all();
    // Blocks until the host thread has answered. Called on the host thread itself this would never
    // return, since that is the thread that runs the queue.
    return result.get();
}

WebOutcome CWebSession::Submit(const std::string& line)
{
    auto request = std::make_shared<Request>();
    request->line = line;
    return Queue(std::move(request));
}

WebOutcome CWebSession::Dismiss(const std::string& popupId)
{
    auto request = std::make_shared<Request>();
    request->dismiss = popupId;
    request->isDismiss = true;
    return Queue(std::move(request));
}

std::shared_ptr<WebCursor> CWebSession::OpenStream()
{
    auto cursor = std::make_shared<WebCursor>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Streams that ended are cleared out here, when a new one opens; until then their entries stay
    // with an expired pointer.
    for (auto at = m_streams.begin(); at != m_streams.end();)
        at = at->second.expired() ? m_streams.erase(at) : std::next(at);
    // Counted up before use, so the first stream is 1 and 0 stays free for a cursor without a
    // stream.
    cursor->stream = ++m_lastStream;
    m_streams.emplace(cursor->stream, cursor);
    return cursor;
}

bool CWebSession::ShowWire(std::uint64_t stream, bool shown, std::uint64_t opening)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = m_streams.find(stream);
        const std::shared_ptr<WebCursor> cursor =
            at == m_streams.end() ? nullptr : at->second.lock();
        // Covers both a number never given and a stream that has ended but is still in the map.
        // Otherwise the shared pointer keeps the cursor alive while it is changed, under the lock
        // that Next holds when it reads it.
        if (!cursor)
            return false;
        cursor->wireShown = shown;
        cursor->wireOpening = opening;
        if (shown)
            cursor->wire = 0; // from the oldest entry kept
    }
    m_changed.notify_all();
    return true;
}

void CWebSession::AppendWire(WebCursor& cursor, std::string& out) const
{
    // A page that fell behind the kept entries goes on from the oldest one kept; a closed
    // drawer passes them over.
    const std::size_t base = m_wire.Dropped();
    // Positions count from the first entry ever. With 100 dropped and 500 kept, base is 100 and
    // end 600: a cursor at 40 is moved up to 100 and gets all 500, while one at 590 starts at
    // index 490 and gets the last ten.
    const std::size_t end = base + m_wire.size();
    cursor.wire = std::max(cursor.wire, base);
    if (cursor.wireShown && end > cursor.wire)
    {
        Json entries = Json::array();
        for (std::size_t i = cursor.wire - base; i < m_wire.size(); ++i)
            entries.push_back(m_wire[i]);
        out += Event("wire", Json{{"opening", cursor.wireOpening},
                                  {"first", cursor.wire},
                                  {"entries", std::move(entries)}});
    }
    cursor.wire = end;
}

std::string CWebSession::Next(WebCursor& cursor, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Other news wakes this wait too, such as a record while the drawer is closed; the condition
    // then sends it back to sleep for the rest of the time.
    m_changed.wait_for(lock, wait,
                       [&]
                       {
                           return m_closed || m_viewVersion != cursor.view ||
                                  (cursor.wireShown &&
                                   m_wire.Dropped() + m_wire.size() > cursor.wire);
                       });
    std::string out;
    // Written before anything else, because the page needs the number to name its stream when it
    // opens the drawer.
    if (cursor.stream != 0 && !cursor.told)
    {
        out += Event("stream", Json{{"id", cursor.stream}});
        cursor.told = true;
    }
    AppendWire(cursor, out);
    if (m_viewVersion != cursor.view)
    {
        // The kept patches have no gaps, as Publish empties them when one is not kept. A cursor at
        // 5 can go on when the oldest kept leads to 6 or earlier; if it leads to 7, version 6
        // would be skipped, so the whole screen is sent.
        const bool patched = cursor.view != 0 && !m_patches.empty() &&
                             m_patches[0].to <= cursor.view + 1 && cursor.view < m_viewVersion;
        if (patched)
        {
            for (const PatchEvent& p : m_patches)
                if (p.to > cursor.view)
                    out += p.text;
        }
        else
            out += Event("screen", m_view);
        cursor.view = m_viewVersion;
    }
    // The cursor already counts this text as sent. A caller that cannot deliver it has to end the
    // stream, since these patches are not given to the cursor again.
    return out;
}

Json CWebSession::State() const
{
    // Held for the whole copy, so that the screen, the wire and the number of steps belong to the
    // same moment.
    std::lock_guard<std::mutex> lock(m_mutex);
    Json out = Json::object();
    out["screen"] = m_view;
    out["wire"] = Json::array();
    for (const Json& w : m_wire)
        out["wire"].push_back(w);
    out["steps"] = m_steps.size();
    return out;
}

bool CWebSession::Closed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // True from the moment End begins, while the plug-in may still be shutting down.
    return m_closed;
}

std::string CWebSession::Scenario() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out =
        "# Saved from quorlin-host serve: replay it with `quorlin-host run FILE`.\n"
        "# Passwords and sign-on results typed into the page are written as ****: put\n"
        "# them in first.\n";
    for (const std::string& s : m_steps)
        out += s + "\n";
    return out;
}

std::string CWebSession::TranscriptText() const
{
    // Held while the lines are joined, because OnRecord can add a line, and so push out the
    // oldest, on another thread at any moment.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const std::string& l : m_lines)
        out += l + "\n";
    return out;
}

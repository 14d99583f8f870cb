// The scenario runner; see ScenarioRunner.h.
#include "tools/quorlin-host/ScenarioRunner.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"
#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/SimulatorSteps.h"
#include "platform/vpnapi/StepFields.h"
#include "platform/vpnapi/VpnApiSim.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bounds of the waits: the whole wait after a step, one barrier round, a stop.
constexpr milliseconds kQuietLimit(5000);
constexpr milliseconds kBarrierLimit(2000);
constexpr int kQuietRounds = 2;
// Without a barrier: how long the transcript must stay unchanged to count as quiet.
constexpr milliseconds kSettleStep(50);
// Three unchanged looks in a row, 50 ms apart, so the settling wait takes at least 150 ms.
constexpr int kSettleRounds = 3;
// Scenario lines nest a few levels; deeper lines are refused before they are parsed.
constexpr int kMaxNesting = 64;
// The longest error message written; longer ones are cut (CTranscript::Excerpt).
constexpr std::size_t kMaxErrorText = 300;

// Substitute looks for the closing mark from just behind the opening one, so a text to encrypt
// cannot itself contain "}}".
const char* const kEncryptOpen = "{{encrypt:";
const char* const kEncryptClose = "}}";

// Turns one recorded argument into JSON of the matching kind. The last line takes whatever is
// neither text nor integer as a bool; std::get throws if the variant holds something else.
Json ApiArg(const ApiCall::Arg& arg)
{
    if (const auto* text = std::get_if<std::string>(&arg))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&arg))
        return *number;
    return std::get<bool>(arg);
}

// Deeper nesting than any scenario needs, counted outside strings.
bool TooDeep(const std::string& line)
{
    // Counts open brackets without parsing: 64 open at once pass, the 65th ends the scan with
    // true. Whether the text is valid JSON is left to the parser.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (inString)
        {
            // Skips the escaped character, so that \" does not end the string and brackets behind
            // it are not counted by mistake.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > kMaxNesting)
                return true;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return false;
}

// '\r' belongs to the trimmed characters because RunText splits at '\n' alone; a line of a CRLF
// text would otherwise keep its '\r'.
std::string Trimmed(const std::string& line)
{
    const char* space = " \t\r\n";
    const std::size_t first = line.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = line.find_last_not_of(space);
    return line.substr(first, last - first + 1);
}

} // namespace

CScenarioRunner::CScenarioRunner(const HostOptions& options, CTranscript& transcript,
                                 CScreenModel& model)
    : m_options(options), m_transcript(transcript), m_model(model), m_callbacks(*this)
{
    // The host drives the simulator itself: what the environment chose for other hosts
    // (the demo profile, a script) does not play.
    VpnApiSim::Instance().Reset();
    CAppLog::SetStderrEnabled(false);
    // The transcript holds every log record, the module's verbose ones included.
    m_verboseBefore = !CAppLog::IsLogVerboseMessage(0, 0).empty();
    // The earlier state is read just above, from whether a verbose message has any text, and so
    // must be taken before this call changes it.
    CAppLog::SetVerbose(true);
    // Both lambdas capture this; the destructor has to remove them before the members they use are
    // gone.
    m_logSink = CAppLog::AddSink(
        [this](const LogRecord& r)
        {
            Json log = Json::object();
            log["level"] = std::string(1, r.importance);
            log["function"] = r.function;
            log["source"] = r.source;
            log["message"] = r.message;
            m_transcript.Write(CTranscript::Record("log", std::move(log)));
        });
    m_observer = VpnApiSim::Instance().AddObserver(
        [this](const ApiCall& call)
        {
            Json args = Json::array();
            for (const ApiCall::Arg& a : call.args)
                args.push_back(ApiArg(a));
            Json r = Json::object();
            r["api"] = call.name;
            r["args"] = std::move(args);
            if (call.name == "UserSubmit")
            {
                // An empty secret stays empty instead of becoming "****", so the transcript still
                // tells a blank field from a filled one.
                Json entries = Json::object();
                for (const ApiCall::Entry& e : call.entries)
                    entries[e.name] =
                        e.secret && !m_options.showSecrets && !e.value.empty() ? "****" : e.value;
                r["entries"] = std::move(entries);
            }
            if (call.name == "savePreferences")
            {
                // JSON object keys are strings, so the numeric preference keys are written as
                // decimal text.
                Json values = Json::object();
                for (const auto& v : call.values)
                    values[std::to_string(v.first)] = v.second;
                r["values"] = std::move(values);
            }
            m_transcript.Write(r);
        });
}

CScenarioRunner::~CScenarioRunner()
{
    // Finish comes first, while the sink and the observer are still in place: the log records and
    // API calls of the final stop and dispose still reach the transcript.
    Finish();
    VpnApiSim::Instance().RemoveObserver(m_observer);
    CAppLog::RemoveSink(m_logSink);
    CAppLog::SetVerbose(m_verboseBefore);
    CAppLog::SetStderrEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Callbacks (plug-in threads): record and return.

void CScenarioRunner::OnPluginNotice(std::uintptr_t hostContext, const char* notice)
{
    // A null notice is handled as an empty text. The model finds no root element in it, so it
    // leaves a notice record followed by an error record.
    const std::string text = notice ? notice : "";
    m_transcript.Write(CTranscript::Record("notice", text));
    if (hostContext != kHostContext)
        m_transcript.Write(CTranscript::Record("error", "a notice came with the host context " +
                                                            std::to_string(hostContext)));
    if (!m_model.Apply(text.c_str()))
        m_transcript.Write(CTranscript::Record("error", "the host cannot read the notice above"));
    if (text.find(" tag=\"stat_update\"") != std::string::npos)
    {
        // Notices arrive on plug-in threads while the host thread reads the count through
        // StatsReports, hence the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_statsReports;
    }
}

void CScenarioRunner::OnPluginStopComplete(std::uintptr_t hostContext)
{
    // Written before the counter goes up, so that a host thread released by WaitForStopComplete
    // finds this record already in the transcript.
    m_transcript.Write(CTranscript::Record("stop_complete", true));
    if (hostContext != kHostContext)
        m_transcript.Write(CTranscript::Record(
            "error", "OnStopComplete came with the host context " + std::to_string(hostContext)));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stopCompletes;
    }
    m_changed.notify_all();
}

// ---------------------------------------------------------------------------------------
// Running steps

bool CScenarioRunner::Fail(const std::string& message)
{
    // A message may quote what the step named (an id, a field, a step's name): a short
    // part of it is enough to find the fault.
    const std::string text = CTranscript::Excerpt(message, kMaxErrorText);
    // A line number of 0 means that no scenario line is being run, as in Finish, and the prefix is
    // left out. The false result lets callers write "return Fail(...)".
    m_transcript.Write(CTranscript::Record(
        "error", m_line ? "line " + std::to_string(m_line) + ": " + text : text));
    return false;
}

// A line that fails does not end the run; the later lines are still executed and only the final
// result turns false.
bool CScenarioRunner::RunText(const std::string& text)
{
    bool ok = true;
    std::size_t number = 0;
    std::size_t start = 0;
    // A byte-order mark in front of the first line is not part of the step.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    // A text ending in '\n' yields one more, empty line: for "a\n" the second pass starts at 2,
    // equal to the size. RunLine skips it. An empty text likewise makes one empty pass.
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        if (!RunLine(text.substr(start, end - start), number))
            ok = false;
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return ok;
}

bool CScenarioRunner::RunLine(const std::string& line, std::size_t number)
{
    m_line = number;
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#')
        return true;
    // Checked ahead of the parse, so the nesting limit holds before any JSON value is built.
    if (TooDeep(text))
        return Fail("the step is nested too deeply");
    // With exceptions switched off, a syntax error comes back as a discarded value instead of
    // being thrown.
    const Json step = Json::parse(text, nullptr, false);
    if (step.is_discarded())
        return Fail("not a JSON text: " + CTranscript::Excerpt(text));
    return RunStep(step, number);
}

bool CScenarioRunner::RunStep(const Json& step, std::size_t number)
{
    m_line = number;
    if (!step.is_object())
        return Fail("a step must be a JSON object");
    // The checks down to the "host" or "vpn" test return without waiting, as nothing has been
    // handed to the plug-in or the simulator yet.
    bool nowait = false;
    if (step.contains("nowait"))
    {
        if (!step["nowait"].is_boolean())
            return Fail("\"nowait\" must be true or false");
        nowait = step["nowait"].get<bool>();
    }
    // A simulator step may have a field called "host" (the default host's name): "vpn"
    // decides.
    const bool isVpn = step.contains("vpn");
    const bool isHost = !isVpn && step.contains("host");
    if (!isHost && !isVpn)
        return Fail("a step needs \"host\" or \"vpn\"");

    bool ok = false;
    if (isVpn)
    {
        std::string error;
        ok = RunSimulatorStep(step, error);
        if (!ok)
            Fail(error);
    }
    else if (!step["host"].is_string())
        ok = Fail("\"host\" must name the step");
    else
    {
        // Host steps report a malformed field by throwing. Catching it here turns it into an error
        // record for this line, and the scenario goes on with the next one.
        try
        {
            ok = HostStep(step["host"].get<std::string>(), step);
        }
        catch (const StepError& e)
        {
            ok = Fail(e.what());
        }
        catch (const Json::exception& e)
        {
            ok = Fail(std::string("host step: ") + e.what());
        }
    }
    // A failed step is waited for too, since it may have started work before it failed.
    if (!nowait)
        WaitForQuiet();
    return ok;
}

void CScenarioRunner::WaitForQuiet()
{
    VpnApiSim& sim = VpnApiSim::Instance();
    const Clock::time_point deadline = Clock::now() + kQuietLimit;
    int quietRounds = 0;
    for (;;)
    {
        // Taken before the barrier, so that records written while the barrier travels through the
        // queue make the round count as not quiet.
        const std::uint64_t before = m_transcript.Count();
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        if (!sim.Barrier(std::min(left, kBarrierLimit)))
        {
            // A failed barrier has two meanings: with a client attached the time ran out, without
            // one there is nothing to pass and the settling wait below takes over.
            if (sim.IsAttached())
            {
                Fail("the plug-in did not finish the step's work in time");
                return;
            }
            break;
        }
        // Work that the plug-in queued for itself while the round ran (a disconnect request
        // behind the barrier's own item) is done in the next round: one quiet round is
        // not proof enough.
        quietRounds = m_transcript.Count() == before ? quietRounds + 1 : 0;
        // If records come in the first round only, the counter goes 0, 1, 2 and the wait ends
        // after three rounds; a step without any record needs two.
        if (quietRounds == kQuietRounds)
            return;
    }
    // No barrier to pass. While the worker thread may still run (started, and no stop
    // completed since), wait until the transcript stays unchanged for a moment.
    bool workerMayRun = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workerMayRun = m_started && m_stopCompletes == m_stopCompletesAtStart;
    }
    if (!workerMayRun)
        return;
    int quiet = 0;
    std::uint64_t seen = m_transcript.Count();
    // Shares the deadline of the barrier rounds, so both kinds of wait together stay within about
    // kQuietLimit, even if the transcript never falls silent.
    while (quiet < kSettleRounds && Clock::now() < deadline)
    {
        std::this_thread::sleep_for(kSettleStep);
        const std::uint64_t now = m_transcript.Count();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
}

bool CScenarioRunner::WaitForStopComplete()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate compares counters, so a completion that arrived before this call is not missed
    // and the wait returns at once. False means that kStopLimit passed first.
    return m_changed.wait_for(lock, kStopLimit,
                              [this] { return m_stopCompletes >= m_stopCompletesWanted; });
}

bool CScenarioRunner::Load()
{
    std::string error;
    const std::string path =
        m_options.library.empty() ? CPluginLoader::DefaultLibraryPath() : m_options.library;
    m_transcript.BeginCall();
    const bool ok = m_loader.Load(path, m_options.interface, m_callbacks, error);
    // Stays true once any load has succeeded, also after a later load fails; NeedPlugin relies on
    // that.
    m_everLoaded = m_everLoaded || ok;
    if (!ok)
    {
        m_transcript.EndCall(Json());
        return Fail(error);
    }
    Json r = CTranscript::Result("load");
    r["code"] = 0;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}

// Loads the plug-in on first use. After a dispose the scenario has to load explicitly, whereas a
// first load that failed is simply tried again by the next step that needs the plug-in.
bool CScenarioRunner::NeedPlugin()
{
    if (m_loader.Plugin())
        return true;
    if (m_everLoaded)
        return Fail("the plug-in has been disposed of; load it again first");
    return Load();
}

// Ends the call that the caller opened with BeginCall right before calling the plug-in. "implicit"
// appears only on calls that no step asked for.
void CScenarioRunner::ResultOfCall(const char* step, std::int32_t code, bool implicit)
{
    Json r = CTranscript::Result(step);
    r["code"] = code;
    if (implicit)
        r["implicit"] = true;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
}

std::optional<std::string> CScenarioRunner::Encrypt(const SecureString& clear)
{
    IHostPlugin* plugin = m_loader.Plugin();
    if (!plugin)
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(clear.size());
    std::string text;
    // PresentationReadText gets the call as a lambda and runs it with its own buffer and size;
    // kMaxBuffer (1048576) is the limit passed for the size.
    if (PresentationReadText([&](char* buffer, std::uint32_t* size)
                             { return plugin->Encrypt(clear.c_str(), length, buffer, size); },
                             text, kMaxBuffer) != PRESENTATION_OK)
        return std::nullopt;
    return text;
}

std::string CScenarioRunner::DecryptForDisplay(const std::string& protectedText)
{
    IHostPlugin* plugin = m_loader.Plugin();
    if (!plugin)
        return "(protected text)";
    const auto length = static_cast<std::uint32_t>(protectedText.size());
    std::uint32_t size = 0;
    // The first call passes no buffer and asks for the size, so "too small" is the expected
    // answer; any other code counts as a failure, PRESENTATION_OK included.
    if (plugin->Decrypt(protectedText.c_str(), length, nullptr, &size) !=
            PRESENTATION_BUFFER_TOO_SMALL ||
        size == 0 || size > kMaxBuffer)
        return "(cannot be decrypted)";
    SecureString clear;
    clear.Reserve(size);
    if (plugin->Decrypt(protectedText.c_str(), length, clear.data(), &size) != PRESENTATION_OK)
        return "(cannot be decrypted)";
    // The reported size may reach beyond the text, so the length is taken from the first zero
    // byte, searched within `size` bytes at most.
    clear.SetLength(strnlen(clear.c_str(), size));
    return std::string(clear.view());
}

std::uint64_t CScenarioRunner::StatsReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statsReports;
}

// Replaces each mark from left to right; the encrypted text is not searched again. In
// "u={{encrypt:ab}}!" open is 2, from 12, close 14 and the next search starts at 16, giving "u=",
// the protected form of "ab" and "!". On failure `ok` is false, the error record is written and
// the result is empty.
std::string CScenarioRunner::Substitute(const std::string& text, bool& ok)
{
    ok = true;
    std::string out;
    std::size_t pos = 0;
    for (;;)
    {
        const std::size_t open = text.find(kEncryptOpen, pos);
        if (open == std::string::npos)
            break;
        const std::size_t from = open + std::strlen(kEncryptOpen);
        const std::size_t close = text.find(kEncryptClose, from);
        if (close == std::string::npos)
        {
            ok = Fail("\"{{encrypt:\" without its closing \"}}\"");
            return std::string();
        }
        // The string_view reaches the clear text in place; a substr of the std::string would leave
        // another ordinary copy of it in memory.
        const SecureString clear(std::string_view(text).substr(from, close - from));
        std::optional<std::string> hex = Encrypt(clear);
        if (!hex)
        {
            ok = Fail("the plug-in's Encrypt failed for a {{encrypt:...}} text");
            return std::string();
        }
        out.append(text, pos, open - pos);
        out += *hex;
        pos = close + std::strlen(kEncryptClose);
    }
    out.append(text, pos, std::string::npos);
    return out;
}

void CScenarioRunner::Finish()
{
    // The destructor calls this again after an explicit Finish; the flag makes the second call do
    // nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_line = 0;
    // The demo profile's statistics run on a thread of their own; they end first, so that
    // nothing is injected while the plug-in goes down.
    VpnApiSim::Instance().SetProfile(std::string());
    IHostPlugin* plugin = m_loader.Plugin();
    if (!plugin)
        return;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopping = m_started && m_stopCompletes == m_stopCompletesAtStart;
        // Raised before Stop is called, because the completion may arrive while Stop still runs.
        // With 2 completions so far the target is 3; if an earlier accepted stop already set 3,
        // max keeps it and both stops wait for the same completion.
        m_stopCompletesWanted = std::max(m_stopCompletesWanted, m_stopCompletes + 1);
    }
    if (stopping)
    {
        // The lock has been released by now: OnPluginStopComplete takes the same mutex and could
        // not count the completion otherwise.
        m_transcript.BeginCall();
        const std::int32_t code = plugin->Stop(PRESENTATION_STOP_KEEP_CONNECTION);
        ResultOfCall("stop", code, true);
        if (code == PRESENTATION_OK && !WaitForStopComplete())
            Fail("OnStopComplete did not come within " + std::to_string(kStopLimit.count() / 1000) +
                 " s");
    }
    // Follows the stop and precedes the dispose. The flag is cleared whatever code Unregister
    // returns, so the call is made once.
    if (m_registered)
    {
        m_transcript.BeginCall();
        const std::int32_t code = plugin->Unregister();
        ResultOfCall("unregister", code, true);
        m_registered = false;
    }
    m_transcript.BeginCall();
    const bool value = m_loader.Dispose();
    Json r = CTranscript::Result("dispose");
    r["value"] = value;
    r["implicit"] = true;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    m_started = false;
}

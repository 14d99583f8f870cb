// The demo's story; see Demo.h.
#include "tools/quorlin-host/Demo.h"

#include "tools/quorlin-host/DemoRenderer.h"

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using std::chrono::milliseconds;

// One step of the story: what it says, and the scenario steps that do it.
struct StoryStep
{
    const char* action;
    const char* note; // a sentence after the action, or null
    std::vector<const char*> steps;
    int statsReports = 0; // wait for this many statistics reports after the steps
};

// The simulated VPN client before the story begins: its servers, and its behaviour.
const char* const kSetting[] = {
    R"({"vpn":"profile","name":"demo"})",
    // Mode 0x100 lets the user disconnect.
    R"({"vpn":"set","hosts":["vpn.example.com","eu.vpn.example.com","us.vpn.example.com"],)"
    R"("default_host":"vpn.example.com","modes":[256]})",
};

// Loaded before the story: a plug-in that cannot be loaded ends the demo at once.
const char* const kLoad = R"({"host":"load"})";

const StoryStep kStory[] = {
    {"The host loads the VPN plug-in, registers it and starts it.",
     "The plug-in lays out its page; the VPN client reports that it is disconnected and "
     "ready.",
     {R"({"host":"register","cmdline":""})", R"({"host":"start"})",
      R"({"vpn":"state","state":4,"sub":0,"text":"Disconnected"})",
      R"({"vpn":"notice","text":"Ready to connect.","type":2})"}},
    {"You pick eu.vpn.example.com from the server list.",
     nullptr,
     {R"({"host":"select","id":"simple_headend_combobox","label":"eu.vpn.example.com"})"}},
    {"You press Connect.",
     "The tile greys out while the VPN client contacts the server, which shows its login "
     "banner.",
     {R"({"host":"press","id":"simple_action_btn"})"}},
    {"You read the banner and accept it.",
     "The VPN client asks for your credentials.",
     {R"({"host":"press","id":"banner_accept"})"}},
    {"You type your user name and password (demo and demo).",
     "The password is sent to the plug-in only in its protected form.",
     {R"({"host":"set","id":"username","value":"demo"})",
      R"({"host":"set","id":"password","value":"demo"})"}},
    {"You press Connect in the sign-in dialog.",
     "The tunnel comes up: the tray turns Good and the button offers Disconnect.",
     {R"({"host":"press","id":"credential_ok_btn"})"},
     1},
    {"You watch the statistics for a moment.",
     "The VPN client reports its counters twice a second.",
     {},
     4},
    {"You press Disconnect.",
     "The tunnel goes down: the tray returns to Neutral, the button offers Connect again.",
     {R"({"host":"press","id":"simple_action_btn"})"}},
    {"You quit. The host stops the plug-in, waits for it, unregisters it and disposes of "
     "it.",
     nullptr,
     {R"({"vpn":"profile","name":""})", R"({"host":"stop","reason":0})", R"({"host":"wait_stop"})",
      R"({"host":"unregister"})", R"({"host":"dispose"})"}},
};

constexpr milliseconds kPause(1500);
constexpr milliseconds kStatsLimit(5000);

void WaitForStats(const CScenarioRunner& runner, std::uint64_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + kStatsLimit;
    while (runner.StatsReports() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
}

// One document for --show-xml: an event the host sent or a notice the plug-in sent.
struct ShownXml
{
    const char* heading;
    std::string xml;
};

// Keeps the documents of the transcript's records for --show-xml, as the transcript gives
// them. Records come on the plug-in's threads and the host thread (under the transcript's
// lock); Take runs on the host thread.
class CXmlCapture final : public ITranscriptSink
{
public:
    std::vector<ShownXml> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<ShownXml> taken;
        taken.swap(m_shown);
        return taken;
    }

private:
    void OnRecord(const Json& record, const std::string&) override
    {
        bool notice = false;
        if (const std::string* xml = CTranscript::Document(record, notice))
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shown.push_back(
                ShownXml{notice ? "notice from the plug-in:" : "event from the host:", *xml});
        }
    }

    std::mutex m_mutex;
    std::vector<ShownXml> m_shown;
};

// Under a step: the events the host sent and the notices the plug-in sent, in the order
// they were observed.
void ShowXml(std::ostream& out, const std::vector<ShownXml>& shown)
{
    for (const ShownXml& s : shown)
    {
        out << "\n  " << s.heading << "\n";
        std::istringstream in(s.xml);
        for (std::string line; std::getline(in, line);)
        {
            // The plug-in indents with tabs; a terminal's tab stops would spread them.
            std::string text;
            for (const char c : line)
                text += c == '\t' ? std::string("  ") : std::string(1, c);
            out << "    " << text << "\n";
        }
    }
}

// One step of the story: its heading, its scenario lines, its note and the screen after
// them. False when a line could not be run (the problem is shown).
bool PlayStep(const StoryStep& step, int number, CScenarioRunner& runner,
              const CTranscript& transcript, const CScreenModel& model, CDemoRenderer& render)
{
    render.Heading(number, step.action);
    const std::uint64_t errors = transcript.Errors();
    const std::uint64_t reports = runner.StatsReports();
    for (const char* line : step.steps)
        runner.RunLine(line, 0);
    if (step.statsReports > 0)
        WaitForStats(runner, reports + static_cast<std::uint64_t>(step.statsReports));
    if (step.note)
        render.Say(step.note);
    const bool ok = transcript.Errors() == errors;
    if (!ok)
        render.Problem(transcript.LastError());
    render.Screen(model.Snapshot());
    return ok;
}
} // namespace

int RunDemo(const HostOptions& options, const DemoOptions& demo, std::ostream& out,
            std::ostream& err, bool terminal)
{
    CXmlCapture capture;
    CTranscript transcript(nullptr, demo.showXml ? &capture : nullptr);
    CScreenModel model;
    bool ok = true;
    {
        CScenarioRunner runner(options, transcript, model);
        CDemoRenderer render(
            out, terminal, [&runner](const std::string& t) { return runner.DecryptForDisplay(t); });
        out << "quorlin-host demo: the VPN plug-in in a host, against a simulated VPN client.\n";
        render.Say("The simulated client knows three servers and accepts the user demo with "
                   "the password demo. Each step below says what happens, then shows the "
                   "screen: the VPN tile, open popups, the statistics and the message "
                   "history.");
        for (const char* line : kSetting)
            ok = runner.RunLine(line, 0) && ok;
        if (!runner.RunLine(kLoad, 0))
        {
            out.flush();
            err << "quorlin-host demo: the plug-in cannot be loaded: " << transcript.LastError()
                << "\n";
            return 1;
        }
        if (demo.showXml)
            capture.Take(); // the load's own records are no step's

        int number = 0;
        for (const StoryStep& step : kStory)
        {
            if (!demo.fast && number > 0)
                std::this_thread::sleep_for(kPause);
            ok = PlayStep(step, ++number, runner, transcript, model, render) && ok;
            if (demo.showXml)
                ShowXml(out, capture.Take());
            // A notification or message is read once; it does not stay on the screen.
            model.DismissTransient();
            if (model.QuitRequested())
                break;
        }
        runner.Finish();
        if (transcript.Errors() != 0)
            ok = false;
    }
    out << "\n" << (ok ? "The story ran to its end.\n" : "The story could not be completed.\n");
    out.flush();
    return ok ? 0 : 1;
}

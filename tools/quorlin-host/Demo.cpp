// The demo's story; see Demo.h.
#include "tools/quorlin-host/Demo.h"

#include "tools/quorlin-host/DemoRenderer.h"

#include <chrono>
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

const StoryStep kStory[] = {
    {"The host loads the VPN plug-in, registers it and starts it.",
     "The plug-in lays out its page; the VPN client reports that it is disconnected.",
     {R"({"host":"load"})", R"({"host":"register","cmdline":""})", R"({"host":"start"})",
      R"({"vpn":"state","state":4,"sub":0,"text":"Disconnected"})"}},
    {"You pick eu.vpn.example.com from the server list.",
     nullptr,
     {R"({"host":"select","id":"simple_headend_combobox","label":"eu.vpn.example.com"})"}},
    {"You press Connect.",
     "The tile greys out while the VPN client connects, and the server shows its login "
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
    {"You press Disconnect.", nullptr, {R"({"host":"press","id":"simple_action_btn"})"}},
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
} // namespace

int RunDemo(const HostOptions& options, bool fast, std::ostream& out, bool terminal)
{
    CTranscript transcript(nullptr);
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

        int number = 0;
        for (const StoryStep& step : kStory)
        {
            if (!fast && number > 0)
                std::this_thread::sleep_for(kPause);
            render.Heading(++number, step.action);
            const std::uint64_t errors = transcript.Errors();
            const std::uint64_t reports = runner.StatsReports();
            for (const char* line : step.steps)
                runner.RunLine(line, 0);
            if (step.statsReports > 0)
                WaitForStats(runner, reports + static_cast<std::uint64_t>(step.statsReports));
            if (step.note)
                render.Say(step.note);
            if (transcript.Errors() != errors)
            {
                ok = false;
                render.Problem(transcript.LastError());
            }
            render.Screen(model.Snapshot());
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

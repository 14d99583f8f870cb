// The step list of `quorlin-host help steps`; see StepHelp.h.
#include "tools/quorlin-host/StepHelp.h"

#include "tools/quorlin-host/ScenarioRunner.h"

#include <sstream>

namespace
{
const char* const kHeadHelp =
    "Scenario files: JSON Lines, one step a line; blank lines and lines starting with #\n"
    "are skipped. Every step may add \"nowait\":true (no wait for the plug-in's work).\n"
    "Fields not given take the default after \"=\". docs/scenarios.md has the rest.\n"
    "\n"
    "Host steps {\"host\":NAME, ...}:\n";

// The simulator's steps, and the numbers that steps carry.
const char* const kSimulatorStepHelp =
    "\n"
    "Simulator steps {\"vpn\":NAME, ...}:\n"
    "  set          hosts, default_host, connect_host, modes (number or list, OR-ed),\n"
    "               connected, connect_request_active, service_available, available,\n"
    "               attach, connect_result, preferences (list, or null for none);\n"
    "               only the fields given change\n"
    "  state        state (required), sub=0, text=\"\"      StateCB\n"
    "  stats        values, secure_routes, nonsecure_routes, applied, firewall,\n"
    "               protocols, generate={routes:0,rules:0} (0 to 200000 routes and\n"
    "               firewall rules made up and added)     StatsCB\n"
    "  notice       text=\"\", type=0, sensitive=false     NoticeCB\n"
    "  exit_notice  text=\"\", code=0                      ExitNoticeCB\n"
    "  banner       text=\"\"                              BannerCB\n"
    "  reminder     text=\"\"                              PreConnectReminderCB\n"
    "  cert_warning server=\"\", errors=[], allow_import=false   CertWarningCB\n"
    "  cert_blocked server=\"\"                            CertBlockedCB\n"
    "  service_ready                                     ServiceReadyCB\n"
    "  default_host host=\"\"                              DefaultHostCB\n"
    "  wm_hint      hint (required), detail=0            WMHintCB\n"
    "  prompt       type=0, message, submit, auth_error=0, enrollment_ca=false,\n"
    "               auto_submit=false, action_state=0, entries (list of {name, label,\n"
    "               type=0, value, options, visible=true, enabled=true, group=false,\n"
    "               sso})                                 UserPromptCB\n"
    "  profile      name=\"\"        \"demo\": the simulator plays a client by itself;\n"
    "                              \"\": it does nothing unless a step tells it;\n"
    "               stats_every_ms=500: the demo's statistics pace (0: one report)\n"
    "\n"
    "Numbers: state 1 connected, 2 reconnecting, 3 disconnecting, 4 disconnected,\n"
    "6 paused, 8 connecting; modes 0x10 locked down, 0x20 untrusted override,\n"
    "0x40 cancel ignores, 0x80 automatic selection, 0x100 disconnect allowed (without it\n"
    "the Disconnect button is disabled and a press is not sent), 0x800 trusted network,\n"
    "0x1000 host editable; entry type 0 text, 1 password, 2 banner, 3 choice, 4 label,\n"
    "7 web sign-on; prompt type 4 status only, 5 web sign-on, 6 hidden web sign-on;\n"
    "preference type 3 choice, 6 checkbox; notice type 0 error, 1 warning, 2 and 3\n"
    "status, 4 notification, 5 web page, 6 info, 7 alert, 8 critical; wm_hint 0 hide,\n"
    "1 show, 2 quit, 3 refresh hosts, 4 refresh preferences, 5 connecting look,\n"
    "6 close credentials.\n";

// The lines of `text` split at "\n".
std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// `text` and spaces up to `column`, at least one.
std::string Padded(const std::string& text, std::size_t column)
{
    return text + std::string(text.size() + 1 < column ? column - text.size() : 1, ' ');
}

// A host step's row as the help prints it: the name and the fields' lines in their columns,
// the help's lines beside them.
std::string HostStepHelp(const CScenarioRunner::HostStepRow& row)
{
    constexpr std::size_t kFieldsColumn = 14;
    constexpr std::size_t kHelpColumn = 34;
    const std::vector<std::string> fields = Lines(row.fields);
    const std::vector<std::string> help = Lines(row.help);
    std::string out;
    for (std::size_t i = 0; i < std::max(fields.size(), help.size()); ++i)
    {
        std::string line =
            Padded(i == 0 ? std::string("  ") + row.name : std::string(), kFieldsColumn) +
            (i < fields.size() ? fields[i] : std::string());
        if (i < help.size())
            line = Padded(line, kHelpColumn) + help[i];
        out += line + "\n";
    }
    return out;
}
} // namespace

std::string StepHelpText()
{
    std::string out = kHeadHelp;
    for (const CScenarioRunner::HostStepRow& row : CScenarioRunner::HostSteps())
        out += HostStepHelp(row);
    return out + kSimulatorStepHelp;
}

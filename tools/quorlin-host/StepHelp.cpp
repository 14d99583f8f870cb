// The step list of `quorlin-host help steps`; see StepHelp.h.
#include "tools/quorlin-host/StepHelp.h"

#include "platform/vpnapi/SimulatorSteps.h"
#include "tools/quorlin-host/ScenarioRunner.h"

#include <algorithm>
#include <sstream>

namespace
{
const char* const kHeadHelp =
    "Scenario files: JSON Lines, one step a line; blank lines and lines starting with #\n"
    "are skipped. Every step may add \"nowait\":true (no wait for the plug-in's work).\n"
    "Fields not given take the default after \"=\". docs/scenarios.md has the rest.\n"
    "\n"
    "Host steps {\"host\":NAME, ...}:\n";

// The numbers that steps carry, after the simulator's steps.
const char* const kNumbersHelp =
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

// Where a table's rows print their fields and their help.
struct Columns
{
    std::size_t fields;
    std::size_t help;
};
constexpr Columns kHostColumns{14, 34};
constexpr Columns kSimulatorColumns{15, 52};

// A step's row as the help prints it: the name and the fields' lines in their columns, the
// help's lines beside the fields' last ones (a name or a field too long for its column
// pushes what follows it on its line).
std::string RowHelp(const char* name, const char* fieldsText, const char* helpText,
                    const Columns& columns)
{
    const std::vector<std::string> fields = Lines(fieldsText);
    const std::vector<std::string> help = Lines(helpText);
    const std::size_t first = fields.size() > help.size() ? fields.size() - help.size() : 0;
    std::string out;
    for (std::size_t i = 0; i < std::max<std::size_t>({1, fields.size(), help.size()}); ++i)
    {
        std::string line =
            Padded(i == 0 ? std::string("  ") + name : std::string(), columns.fields) +
            (i < fields.size() ? fields[i] : std::string());
        if (i >= first && i - first < help.size())
            line = Padded(line, columns.help) + help[i - first];
        out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return out;
}
} // namespace

std::string StepHelpText()
{
    std::string out = kHeadHelp;
    for (const CScenarioRunner::HostStepRow& row : CScenarioRunner::HostSteps())
        out += RowHelp(row.name, row.fields, row.help, kHostColumns);
    out += "\nSimulator steps {\"vpn\":NAME, ...}:\n";
    for (const SimulatorStepRow& row : SimulatorSteps())
        out += RowHelp(row.name, row.fields, row.help, kSimulatorColumns);
    return out + kNumbersHelp;
}

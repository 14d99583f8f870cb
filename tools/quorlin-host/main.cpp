// quorlin-host: the reference host of the VPN presentation plug-in.
//
//   quorlin-host                      the demo: a built-in story, rendered for a person
//   quorlin-host demo [--interface c|cpp] [--library PATH] [--fast] [--show-xml]
//   quorlin-host run SCENARIO [--interface c|cpp] [--library PATH] [--show-secrets]
//   quorlin-host serve [OPTIONS]      the host with a browser page (Serve.h)
//   quorlin-host help steps           the step language of scenario files
//
// Exit status: 0 when every step ran, 1 when a step could not be run (the transcript or
// the demo says why), 2 on bad usage or a scenario file that cannot be read.
#include "tools/quorlin-host/Demo.h"
#include "tools/quorlin-host/HostOptions.h"
#include "tools/quorlin-host/HostPlatform.h"
#include "tools/quorlin-host/ScenarioRunner.h"
#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/StepHelp.h"
#include "tools/quorlin-host/Transcript.h"
#if QUORLIN_HOST_SERVE
#include "tools/quorlin-host/Serve.h"
#endif

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage:\n"
    "  quorlin-host                      the demo\n"
    "  quorlin-host demo [--interface c|cpp] [--library PATH] [--fast] [--show-xml]\n"
    "  quorlin-host run SCENARIO [--interface c|cpp] [--library PATH] [--show-secrets]\n"
    "  quorlin-host help steps           the steps of a scenario file\n"
    "\n"
    "  --interface  cpp: the object interface (CreatePlugin, the default);\n"
    "               c: the C function table (CreateCbasedPlugin)\n"
    "  --library    the plug-in library (default: the one beside this program)\n"
    "  --fast       the demo without its pauses\n"
    "  --show-xml   under each step of the demo, the events and notices it caused\n"
    "  --show-secrets  passwords and sensitive texts in the transcript in clear\n"
    "               instead of \"****\"\n";

// Returns the exit status so that main can hand it straight on. An empty problem prints the usage
// text alone, which is how Parse's answer to --help arrives here.
int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "quorlin-host: " << problem << "\n";
    std::cerr << kUsageText;
    return kUsage;
}

// Filled by Parse over these defaults, so an empty command line already describes the demo.
struct Arguments
{
    std::string command = "demo";
    std::string scenario;
    HostOptions options;
    DemoOptions demo;
};

// False (with `problem`) for anything this program does not take.
bool Parse(const std::vector<std::string>& args, Arguments& out, std::string& problem)
{
    COptionReader r(args);
    if (!args.empty() && args[0].compare(0, 2, "--") != 0 && r.Next())
        out.command = r.Word();
    if (out.command != "demo" && out.command != "run")
    {
        problem = "unknown command \"" + out.command + "\"";
        return false;
    }
    const bool demo = out.command == "demo";
    while (r.Next())
    {
        const std::string& arg = r.Name();
        if (ReadPluginOption(r, out.options))
            continue;
        if (arg == "--fast" && demo)
            out.demo.fast = true;
        else if (arg == "--show-xml" && demo)
            out.demo.showXml = true;
        else if (arg == "--show-secrets" && !demo)
            out.options.showSecrets = true;
        else if (arg == "--help" || arg == "-h")
        {
            problem.clear();
            return false;
        }
        else if (!demo && out.scenario.empty() && !r.IsOption())
            out.scenario = arg;
        else
            r.Unexpected();
    }
    problem = r.Problem();
    if (problem.empty() && !demo && out.scenario.empty())
        problem = "run needs a scenario file";
    return problem.empty();
}

int Run(const Arguments& a)
{
    std::ifstream file(a.scenario, std::ios::binary);
    // An empty file is a scenario without steps: only a file that cannot be opened or
    // read (a folder) is refused.
    std::ostringstream text;
    // Streaming an empty buffer inserts nothing and sets failbit on text, just as a failed read
    // would. The peek finds an empty file beforehand: it meets the end at once, with eofbit set
    // and badbit clear, and the copy is skipped.
    const bool empty = file.is_open() && file.peek() == std::ifstream::traits_type::eof() &&
                       file.eof() && !file.bad();
    if (!file.is_open() || (!empty && !(text << file.rdbuf())))
    {
        std::cerr << "quorlin-host: cannot read the scenario file \"" << a.scenario << "\"\n";
        return kUsage;
    }
    hostplatform::UseBinaryStdout();
    CTranscript transcript(&std::cout);
    CScreenModel model;
    {
        // The inner block ends the runner's life before the flush and before Errors is read, while
        // the transcript and model it was given still exist.
        CScenarioRunner runner(a.options, transcript, model);
        runner.RunText(text.str());
        runner.Finish();
    }
    std::cout.flush();
    return transcript.Errors() == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // A lone help request goes to standard output with status 0; after a command, --help reaches
    // Parse instead.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help"))
    {
        std::cout << kUsageText;
#if QUORLIN_HOST_SERVE
        std::cout << kServeUsage;
#endif
        return 0;
    }
    if (args.size() == 2 && args[0] == "help" && args[1] == "steps")
    {
        std::cout << kStepHelpText;
        return 0;
    }
#if QUORLIN_HOST_SERVE
    // Tested before Parse, which knows no serve command; RunServe gets the words after it.
    if (!args.empty() && args[0] == "serve")
        return RunServe(std::vector<std::string>(args.begin() + 1, args.end()));
#endif
    Arguments a;
    std::string problem;
    if (!Parse(args, a, problem))
        return Usage(problem);
    if (a.command == "run")
        return Run(a);
    hostplatform::UseBinaryStdout();
    return RunDemo(a.options, a.demo, std::cout, std::cerr, hostplatform::IsTerminal(stdout));
}

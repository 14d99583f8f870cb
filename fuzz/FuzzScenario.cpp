// Fuzz target: the reference host's scenario input, run line by line by its scenario runner
// in-process: the JSON parse, the step and field checks of every host and simulator step,
// the simulator steps themselves, and the screen-model steps on a screen that shows the
// module's main page and its credential and certificate popups.
//
// The runner is given no plug-in (its library path names nothing), so a host step that
// calls the plug-in ends in the runner's "cannot load" error after its fields were read;
// and "wait_stop" lines are left out, because without a plug-in they wait out the runner's
// stop limit by design. Driving a real plug-in would make every run wait for the plug-in's
// stops and quiet periods.
//
// Findings: a crash or sanitizer report, or an exception that leaves the runner.
#include "fuzz/FuzzCheck.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "tools/quorlin-host/ScenarioRunner.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Notices of the module's main page and of two of its popups, as the module sent them (kept
// beside the targets in fuzz/screen/).
const std::vector<std::string>& ScreenNotices()
{
    static const std::vector<std::string> notices = []
    {
        std::vector<std::string> texts;
        for (const char* name : {"setup.xml", "credential_dialog.xml", "cert_warning_popup.xml"})
        {
            std::ifstream file(std::string(QUORLIN_FUZZ_SCREEN_DIR) + "/" + name, std::ios::binary);
            quorlin_fuzz::Check(file.good(), "a screen notice is missing");
            texts.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
        }
        quorlin_fuzz::QuietLog();
        return texts;
    }();
    return notices;
}

std::string Trimmed(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

bool WaitsForAStop(const std::string& line)
{
    const Json step = Json::parse(Trimmed(line), nullptr, false);
    return step.is_object() && step.contains("host") && step["host"] == "wait_stop";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a plug-in nothing changes the screen's layout, only the values that the steps
    // set: one screen serves many inputs, and is laid out afresh now and then.
    static CScreenModel* model = nullptr;
    static unsigned uses = 0;
    if (!model || ++uses % 1024 == 0)
    {
        delete model;
        model = new CScreenModel();
        for (const std::string& notice : ScreenNotices())
            quorlin_fuzz::Check(model->Apply(notice.c_str()),
                                "the host cannot read a screen notice");
    }
    VpnApiSim::Instance().Reset();

    CTranscript transcript(nullptr);
    HostOptions options;
    options.library = "./quorlin-fuzz-no-plugin.so";
    options.interface = size % 2 == 0 ? PluginInterface::Cpp : PluginInterface::C;
    CScenarioRunner runner(options, transcript, *model);

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    std::size_t number = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        ++number;
        if (!WaitsForAStop(line))
            runner.RunLine(line, number);
        start = end + 1;
    }
    return 0;
}

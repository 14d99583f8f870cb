// Setup notice: SendSetupPage's document, built and turned into text by the module and
// handed to the host, warm (as every notice after the first) and cold (the module's text
// caches emptied before each, as Start empties them), against the same tree built and printed by
// bare rapidxml, pugixml and tinyxml2, and against a memcpy of the text's bytes (the cost of
// handing it over at all).
//
// SendSetupPage runs inside Start under the module lock; here it is called, with that lock
// taken as Start holds it, on the started, idle module (the worker thread waits on an empty
// queue and the simulator has no behaviour profile), so no other thread touches the module
// meanwhile. What is measured is the module's work for the notice: the tile and statistics
// controls, the registration of their handler names, the time stamp, ToString and OnNotice
// (the host only counts), and the uncontended lock around them.
#include "bench/BenchUtil.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"
#include "bench/ReferenceXml.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <cstring>
#include <memory>
#include <vector>

namespace bench
{
namespace
{
struct SetupInput
{
    std::string text; // the notice as the module sent it
    FlatTree tree;
};

const SetupInput& Input()
{
    static const SetupInput input = []
    {
        SetupInput in;
        CVpnQuorlin& module = BenchWorld::Get().Module();
        in.text =
            BenchWorld::Get().CaptureNotice([&] { CVpnQuorlinTestAccess::SendSetupPage(module); });
        in.tree = Flatten(in.text);
        Require(!in.tree.elements.empty(), "the setup notice did not come out as XML");
        return in;
    }();
    return input;
}

void Ours(benchmark::State& state)
{
    CVpnQuorlin& module = BenchWorld::Get().Module();
    const AllocScope scope;
    for (auto _ : state)
    {
        CVpnQuorlinTestAccess::SendSetupPage(module);
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, BenchWorld::Get().Host().LastNoticeSize());
}

// The first notice after a Start: what the module keeps between notices is emptied before
// each one, outside the timed part.
void OursCold(benchmark::State& state)
{
    BenchWorld& world = BenchWorld::Get();
    CVpnQuorlin& module = world.Module();
    AllocCount outside{};
    const AllocScope scope;
    for (auto _ : state)
    {
        state.PauseTiming();
        const AllocScope emptying;
        world.EmptyTextCaches();
        const AllocCount spent = emptying.Elapsed();
        outside.calls += spent.calls;
        outside.bytes += spent.bytes;
        state.ResumeTiming();
        CVpnQuorlinTestAccess::SendSetupPage(module);
    }
    ReportAllocations(state, scope, outside);
    ReportDocumentSize(state, world.Host().LastNoticeSize());
}

// `Build` gives the text, as a new string or as a buffer the reference keeps.
template <auto Build> void Reference(benchmark::State& state)
{
    const FlatTree& tree = Input().tree;
    std::size_t size = 0;
    const AllocScope scope;
    for (auto _ : state)
    {
        const auto& text = Build(tree);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, size);
}

void Memcpy(benchmark::State& state)
{
    const std::string& text = Input().text;
    std::vector<char> target(text.size() + 1);
    const AllocScope scope;
    for (auto _ : state)
    {
        std::memcpy(target.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, text.size());
}
} // namespace

void RegisterNoticeFigures()
{
    Input();
    benchmark::RegisterBenchmark("setup_notice/ours", Ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/ours_cold", OursCold)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/rapidxml", Reference<BuildRapidXml>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/rapidxml_two_pass", Reference<BuildRapidXmlTwoPass>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/pugixml", Reference<BuildPugiXml>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/tinyxml2", Reference<BuildTinyXml2>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup_notice/memcpy", Memcpy)->Unit(benchmark::kMicrosecond);
}

std::function<void()> NoticeOperation(const std::string& name)
{
    if (name == "setup_notice/ours" || name == "setup_notice/ours_cold")
    {
        CVpnQuorlin* module = &BenchWorld::Get().Module();
        return [module] { CVpnQuorlinTestAccess::SendSetupPage(*module); };
    }
    const FlatTree* tree = &Input().tree;
    if (name == "setup_notice/rapidxml")
    {
        return [tree] { benchmark::DoNotOptimize(BuildRapidXml(*tree).size()); };
    }
    if (name == "setup_notice/rapidxml_two_pass")
    {
        return [tree] { benchmark::DoNotOptimize(BuildRapidXmlTwoPass(*tree).size()); };
    }
    if (name == "setup_notice/pugixml")
    {
        return [tree] { benchmark::DoNotOptimize(BuildPugiXml(*tree).size()); };
    }
    if (name == "setup_notice/tinyxml2")
    {
        return [tree] { benchmark::DoNotOptimize(BuildTinyXml2(*tree).size()); };
    }
    return {};
}
std::function<void()> NoticePreparation(const std::string& name)
{
    if (name == "setup_notice/ours_cold")
    {
        return [] { BenchWorld::Get().EmptyTextCaches(); };
    }
    return {};
}
} // namespace bench

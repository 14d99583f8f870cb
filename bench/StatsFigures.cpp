// Statistics report: HandleStatsCB with 0 to 50,000 routes and 1,000 firewall rules, while
// connected, with the route and firewall lists rebuilt (two snapshots that differ in an
// applied count alternate) and unchanged (the same snapshot again: detail table, overview
// and tile lines only), against the same trees built and printed by bare rapidxml; for the
// unchanged report also the API's fingerprint of the routes alone and the floor of the
// report (the bare tree, and the routes and firewall rules read once).
//
// HandleStatsCB takes the module lock itself; it is called on the benchmark's thread with
// prebuilt snapshots, the host counting only. The snapshots are built once, outside the
// timed loops.
#include "bench/BenchUtil.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"
#include "bench/ReferenceXml.h"
#include "bench/StatsInput.h"

#include <memory>
#include <string>
#include <vector>

namespace bench
{
namespace
{
constexpr std::size_t kFirewallRules = 1000;
constexpr std::size_t kRouteCounts[] = {0, 100, 1000, 10000, 50000};
// Also offered as operations (the interleaved time ratios and the callgrind driver), too
// large for every repetition of the Google Benchmark run.
constexpr std::size_t kOperationRouteCounts[] = {0, 100, 1000, 10000, 50000, 200000};

struct StatsInput
{
    std::size_t routes = 0;
    std::unique_ptr<VPNStats> first;  // variant 0
    std::unique_ptr<VPNStats> second; // variant 1: same text, another applied count
    FlatTree changedTree;             // a report that carries the lists
    FlatTree unchangedTree;           // a report of an unchanged snapshot
    std::size_t changedSize = 0;
    std::size_t unchangedSize = 0;
};

std::vector<std::unique_ptr<StatsInput>>& Inputs()
{
    static std::vector<std::unique_ptr<StatsInput>> inputs;
    return inputs;
}

void EnsureConnected()
{
    if (BenchWorld::Get().Module().VpnState() != ConnectionState::Connected)
    {
        BenchWorld::Get().SetState(1, L"Connected");
    }
}

std::unique_ptr<StatsInput> Prepare(std::size_t routes)
{
    auto input = std::make_unique<StatsInput>();
    input->routes = routes;
    input->first = MakeStats(routes, kFirewallRules, 0);
    input->second = MakeStats(routes, kFirewallRules, 1);

    EnsureConnected();
    BenchWorld& world = BenchWorld::Get();
    CVpnQuorlin& module = world.Module();
    module.HandleStatsCB(*input->second);
    const std::string changed = world.CaptureNotice([&] { module.HandleStatsCB(*input->first); });
    const std::string unchanged = world.CaptureNotice([&] { module.HandleStatsCB(*input->first); });
    Require(changed.find("routes_outlinelistbox") != std::string::npos,
            "a report with a changed applied count did not carry the route list");
    Require(unchanged.find("routes_outlinelistbox") == std::string::npos,
            "a report of an unchanged snapshot carried the route list");
    input->changedTree = Flatten(changed);
    input->unchangedTree = Flatten(unchanged);
    input->changedSize = changed.size();
    input->unchangedSize = unchanged.size();
    Require(!input->changedTree.elements.empty() && !input->unchangedTree.elements.empty(),
            "a statistics report did not come out as XML");
    return input;
}

void OursChanged(benchmark::State& state, const StatsInput* input)
{
    EnsureConnected();
    CVpnQuorlin& module = BenchWorld::Get().Module();
    VPNStats* const snapshots[2] = {input->first.get(), input->second.get()};
    // The loop starts with the first snapshot, so the module must last have seen the
    // second one, whatever the previous run of this benchmark ended with.
    module.HandleStatsCB(*snapshots[1]);
    std::size_t turn = 0;
    const AllocScope scope;
    for (auto _ : state)
    {
        module.HandleStatsCB(*snapshots[turn++ & 1u]);
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, BenchWorld::Get().Host().LastNoticeSize());
}

void OursUnchanged(benchmark::State& state, const StatsInput* input)
{
    EnsureConnected();
    CVpnQuorlin& module = BenchWorld::Get().Module();
    module.HandleStatsCB(*input->first); // the lists go out once, then not again
    const AllocScope scope;
    for (auto _ : state)
    {
        module.HandleStatsCB(*input->first);
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, BenchWorld::Get().Host().LastNoticeSize());
}

// The API's fingerprint of both route lists: one read of the routes, as a measure of what
// the change test's read of them costs (the report compares them with a copy instead).
std::uint32_t ApiRouteHash(const VPNStats& stats)
{
    return RouteInfo::HashCombine(stats.getNonsecureRoutes()) ^
           RouteInfo::HashCombine(stats.getSecureRoutes());
}

// The floor of the change test of the lists: each text of the routes and the firewall
// rules read once.
std::size_t ReadTexts(const std::wstring& text)
{
    std::size_t sum = 0;
    for (const wchar_t c : text)
    {
        sum += static_cast<std::size_t>(c);
    }
    return sum;
}

std::size_t ReadLists(const VPNStats& stats)
{
    std::size_t sum = 0;
    for (const std::vector<RouteInfo*>* routes :
         {&stats.getNonsecureRoutes(), &stats.getSecureRoutes()})
    {
        for (const RouteInfo* route : *routes)
        {
            if (route != nullptr)
            {
                sum += ReadTexts(route->getNetwork()) + ReadTexts(route->getSubnet()) +
                       ReadTexts(route->getHostNames());
            }
        }
    }
    for (const FirewallInfo* rule : stats.getFirewallInfo())
    {
        if (rule == nullptr)
        {
            continue;
        }
        for (const std::wstring* text :
             {&rule->getInterface(), &rule->getPermission(), &rule->getProtocol(),
              &rule->getSrcPortRange(), &rule->getDstPortRange(), &rule->getDstAddr()})
        {
            sum += ReadTexts(*text);
        }
    }
    return sum;
}

void ApiHash(benchmark::State& state, const StatsInput* input)
{
    const AllocScope scope;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ApiRouteHash(*input->first));
    }
    ReportAllocations(state, scope);
}

template <std::string (*Build)(const FlatTree&)>
void Reference(benchmark::State& state, const FlatTree* tree)
{
    std::size_t size = 0;
    const AllocScope scope;
    for (auto _ : state)
    {
        std::string text = Build(*tree);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, size);
}

const char* const kKinds[] = {"changed", "unchanged"};

const FlatTree* TreeOf(const StatsInput* input, const std::string& kind)
{
    return kind == "changed" ? &input->changedTree : &input->unchangedTree;
}
} // namespace

void RegisterStatsFigures()
{
    for (const std::size_t routes : kRouteCounts)
    {
        Inputs().push_back(Prepare(routes));
        const StatsInput* input = Inputs().back().get();
        const std::string n = std::to_string(routes);
        for (const std::string kind : kKinds)
        {
            const std::string prefix = "stats_report/" + kind + "/";
            benchmark::RegisterBenchmark((prefix + "ours/" + n).c_str(),
                                         kind == "changed" ? OursChanged : OursUnchanged, input)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "rapidxml/" + n).c_str(),
                                         Reference<BuildRapidXml>, TreeOf(input, kind))
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "rapidxml_two_pass/" + n).c_str(),
                                         Reference<BuildRapidXmlTwoPass>, TreeOf(input, kind))
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("stats_report/unchanged/api_hash/" + n).c_str(), ApiHash,
                                     input)
            ->Unit(benchmark::kMicrosecond);
    }
}

std::function<void()> StatsOperation(const std::string& name)
{
    for (const std::size_t routes : kOperationRouteCounts)
    {
        const std::string n = std::to_string(routes);
        for (const std::string kind : kKinds)
        {
            const std::string prefix = "stats_report/" + kind + "/";
            const bool ours = name == prefix + "ours/" + n;
            const bool plain = name == prefix + "rapidxml/" + n;
            const bool twoPass = name == prefix + "rapidxml_two_pass/" + n;
            const bool hash = name == prefix + "api_hash/" + n;
            // The unchanged report's floor: the bare tree and the lists' texts read once.
            const bool floor = kind == "unchanged" && name == prefix + "floor/" + n;
            const bool rules = kind == "unchanged" && name == prefix + "read_rules/" + n;
            if (!ours && !plain && !twoPass && !hash && !floor && !rules)
            {
                continue;
            }
            Inputs().push_back(Prepare(routes));
            const StatsInput* input = Inputs().back().get();
            CVpnQuorlin* module = &BenchWorld::Get().Module();
            if (ours && kind == "changed")
            {
                // Prepare left the first snapshot last: starting with the second changes
                // an applied count on every call.
                auto turn = std::make_shared<std::size_t>(0);
                return [module, input, turn]
                { module->HandleStatsCB((*turn)++ % 2 == 0 ? *input->second : *input->first); };
            }
            if (ours)
            {
                return [module, input] { module->HandleStatsCB(*input->first); };
            }
            if (hash)
            {
                return [input] { benchmark::DoNotOptimize(ApiRouteHash(*input->first)); };
            }
            if (rules)
            {
                return [input] { benchmark::DoNotOptimize(ReadLists(*input->first)); };
            }
            const FlatTree* tree = TreeOf(input, kind);
            if (floor)
            {
                return [input, tree] {
                    benchmark::DoNotOptimize(BuildRapidXml(*tree).size() +
                                             ReadLists(*input->first));
                };
            }
            if (twoPass)
            {
                return [tree] { benchmark::DoNotOptimize(BuildRapidXmlTwoPass(*tree).size()); };
            }
            return [tree] { benchmark::DoNotOptimize(BuildRapidXml(*tree).size()); };
        }
    }
    return {};
}
} // namespace bench

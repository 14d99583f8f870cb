// The benchmark binary: every figure of the table in one run (Google Benchmark's command
// line), or, with --driver=NAME [--driver-ops=N], one operation of a figure run N times
// between two toggles of callgrind's collection, for instruction counts, or, with
// --allocations=NAME [--driver-ops=N], the heap allocations of each of N runs of it, or,
// with --notice=NAME, the text of the notice that one run of it sends, or, with
// --interleaved=FILE, time ratios of pairs of operations measured in alternation, or, with
// --stream=NAME, the allocations and page faults of a stream of runs after the first.
#include "bench/AllocCounter.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench
{
std::function<void()> AnyOperation(const std::string& mode)
{
    std::function<void()> operation = NoticeOperation(mode);
    if (!operation)
    {
        operation = StatsOperation(mode);
    }
    if (!operation)
    {
        operation = EventOperation(mode);
    }
    if (!operation)
    {
        operation = RoundTripOperation(mode);
    }
    if (!operation)
    {
        operation = QueueOperation(mode);
    }
    if (!operation)
    {
        operation = FormOperation(mode);
    }
    if (!operation)
    {
        std::fprintf(stderr, "bench: no driver mode '%s'\n", mode.c_str());
    }
    return operation;
}

namespace
{
std::function<void()> Operation(const std::string& mode)
{
    return AnyOperation(mode);
}

int ListAllocations(const std::string& mode, std::size_t ops)
{
    const std::function<void()> operation = Operation(mode);
    if (!operation)
    {
        return 2;
    }
    const std::function<void()> prepare = NoticePreparation(mode);
    for (std::size_t i = 0; i < ops; ++i)
    {
        if (prepare)
        {
            prepare();
        }
        const AllocScope scope;
        operation();
        const AllocCount count = scope.Elapsed();
        std::printf("%s run %zu: %llu allocations, %llu bytes\n", mode.c_str(), i + 1,
                    static_cast<unsigned long long>(count.calls),
                    static_cast<unsigned long long>(count.bytes));
    }
    return 0;
}

int PrintNotice(const std::string& mode)
{
    const std::function<void()> operation = Operation(mode);
    if (!operation)
    {
        return 2;
    }
    operation();
    const std::string text = BenchWorld::Get().CaptureNotice(operation);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
} // namespace

int RunDriver(const std::string& mode, std::size_t ops)
{
    const std::function<void()> operation = Operation(mode);
    if (!operation)
    {
        return 2;
    }
    // Run before each operation, outside the count (the cold setup notice's emptied caches).
    const std::function<void()> prepare = NoticePreparation(mode);
    // Two runs first: lazy binding, first-use initialisation and pool growth are not what
    // the count is about.
    for (int i = 0; i < 2; ++i)
    {
        if (prepare)
        {
            prepare();
        }
        operation();
    }
    CALLGRIND_TOGGLE_COLLECT;
    for (std::size_t i = 0; i < ops; ++i)
    {
        if (prepare)
        {
            CALLGRIND_TOGGLE_COLLECT;
            prepare();
            CALLGRIND_TOGGLE_COLLECT;
        }
        operation();
    }
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("driver %s: %zu operations\n", mode.c_str(), ops);
    return 0;
}
} // namespace bench

namespace
{
void PrintUsage()
{
    std::printf(
        "usage: quorlin_bench [benchmark options]   every figure (Google Benchmark)\n"
        "       quorlin_bench --driver=NAME [--driver-ops=N]\n"
        "           runs one operation N times (default 20) between two toggles of\n"
        "           callgrind's collection: valgrind --tool=callgrind --collect-atstart=no\n"
        "       quorlin_bench --allocations=NAME [--driver-ops=N]\n"
        "           heap allocations of each of N runs of one operation\n"
        "       quorlin_bench --notice=NAME\n"
        "           the text of the notice that one run of an operation sends\n"
        "       quorlin_bench --interleaved=FILE [--rounds=N] [--batch-ms=MS]\n"
        "           time ratios of the pairs of operations in FILE (\"A B\" a line), A and B\n"
        "           alternating N rounds (default 15) of batches of about MS ms (20)\n"
        "       quorlin_bench --stream=NAME [--driver-ops=N]\n"
        "           heap allocations and minor page faults of N-1 runs after the first (100)\n"
        "NAME is a benchmark's name: setup_notice/ours, setup_notice/ours_cold,\n"
        "stats_report/changed/ours/1000, stats_report/unchanged/api_hash/1000,\n"
        "event_parse/cert_warning/ours, round_trip/ours_handler_only, queue/ours, ...\n"
        "\nbenchmark options:\n");
    benchmark::PrintDefaultHelp();
}

// The value of "--name=value" in argv, removing it; empty when absent.
std::string TakeOption(int& argc, char** argv, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
        {
            std::string value = argv[i] + length + 1;
            for (int j = i; j + 1 < argc; ++j)
            {
                argv[j] = argv[j + 1];
            }
            --argc;
            return value;
        }
    }
    return {};
}
} // namespace

int main(int argc, char** argv)
{
    const std::string driver = TakeOption(argc, argv, "--driver");
    const std::string allocations = TakeOption(argc, argv, "--allocations");
    const std::string notice = TakeOption(argc, argv, "--notice");
    const std::string driverOps = TakeOption(argc, argv, "--driver-ops");
    const std::string interleaved = TakeOption(argc, argv, "--interleaved");
    const std::string rounds = TakeOption(argc, argv, "--rounds");
    const std::string batch = TakeOption(argc, argv, "--batch-ms");
    const std::string stream = TakeOption(argc, argv, "--stream");

    // Before the module starts: --help prints the usage and exits, and a mistyped option
    // stops the run, with nothing started that would have to be stopped.
    benchmark::Initialize(&argc, argv, PrintUsage);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    bench::BenchWorld& world = bench::BenchWorld::Get();
    if (!world.Start())
    {
        return 1;
    }
    int status = 0;
    const std::size_t ops =
        driverOps.empty() ? 20
                          : static_cast<std::size_t>(std::strtoul(driverOps.c_str(), nullptr, 10));
    if (!driver.empty())
    {
        status = bench::RunDriver(driver, ops);
    }
    else if (!allocations.empty())
    {
        status = bench::ListAllocations(allocations, ops);
    }
    else if (!notice.empty())
    {
        status = bench::PrintNotice(notice);
    }
    else if (!interleaved.empty())
    {
        const std::size_t n =
            rounds.empty() ? 15
                           : static_cast<std::size_t>(std::strtoul(rounds.c_str(), nullptr, 10));
        const double ms = batch.empty() ? 20.0 : std::strtod(batch.c_str(), nullptr);
        status = bench::RunInterleaved(interleaved, n, ms * 1e6);
    }
    else if (!stream.empty())
    {
        status = bench::RunStream(stream, driverOps.empty() ? 100 : ops);
    }
    else
    {
        bench::RegisterNoticeFigures();
        bench::RegisterStatsFigures();
        bench::RegisterEventFigures();
        bench::RegisterRoundTripFigures();
        bench::RegisterQueueFigures();
        bench::RegisterFormFigures();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    world.Stop();
    return status;
}

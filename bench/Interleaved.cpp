// Time ratios measured interleaved: two operations of the figures (ours and a reference)
// alternate, A, B, A, B ..., each round timing a batch of each, so that the machine's load
// and clock changes fall on both alike; the ratio of each round is kept, and the median
// ratio with its spread is what the table shows. Also the stream figure: the heap
// allocations and the page faults of a run of operations after the first.
#include "bench/AllocCounter.h"
#include "bench/Figures.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench
{
namespace
{
using Clock = std::chrono::steady_clock;

// Nanoseconds a batch of `count` operations takes, the preparations outside the time.
double TimeBatch(const std::function<void()>& operation, const std::function<void()>& prepare,
                 std::size_t count)
{
    if (!prepare)
    {
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < count; ++i)
        {
            operation();
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    double total = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        prepare();
        const Clock::time_point start = Clock::now();
        operation();
        total += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    return total;
}

// How many operations make a batch of about `target` nanoseconds.
std::size_t BatchSize(const std::function<void()>& operation, const std::function<void()>& prepare,
                      double target)
{
    std::size_t count = 1;
    for (;;)
    {
        const double spent = TimeBatch(operation, prepare, count);
        if (spent >= target / 4 || count >= (1u << 24))
        {
            const double each = spent / static_cast<double>(count);
            return std::max<std::size_t>(1, static_cast<std::size_t>(target / std::max(each, 1.0)));
        }
        count *= 4;
    }
}

double Quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// One operation of a pair, with its preparation and batch size.
struct Timed
{
    std::string name;
    std::function<void()> operation;
    std::function<void()> prepare;
    std::size_t count = 0;

    bool Load(const std::string& which, double target)
    {
        name = which;
        operation = AnyOperation(which);
        if (!operation)
        {
            return false;
        }
        prepare = NoticePreparation(which);
        TimeBatch(operation, prepare, 2); // warm
        count = BatchSize(operation, prepare, target);
        return true;
    }
    double Each() const
    {
        return TimeBatch(operation, prepare, count) / static_cast<double>(count);
    }
};

// One pair, A against B (and, when `c` is named, A minus C against B: a part of A): a JSON
// line.
bool RunPair(const std::string& a, const std::string& b, const std::string& c, std::size_t rounds,
             double target)
{
    Timed opA, opB, opC;
    if (!opA.Load(a, target) || !opB.Load(b, target) || (!c.empty() && !opC.Load(c, target)))
    {
        return false;
    }
    std::vector<double> ratios, timesA, timesB;
    for (std::size_t r = 0; r < rounds; ++r)
    {
        const double ta = opA.Each();
        const double tb = opB.Each();
        const double tc = c.empty() ? 0.0 : opC.Each();
        ratios.push_back((ta - tc) / tb);
        timesA.push_back(ta - tc);
        timesB.push_back(tb);
    }
    std::printf("{\"a\":\"%s\",\"b\":\"%s\",\"minus\":\"%s\",\"rounds\":%zu,\"a_ns\":%.1f,"
                "\"b_ns\":%.1f,\"ratio\":%.4f,\"ratio_p10\":%.4f,\"ratio_p90\":%.4f,"
                "\"ratio_min\":%.4f,\"ratio_max\":%.4f}\n",
                a.c_str(), b.c_str(), c.c_str(), rounds, Quantile(timesA, 0.5),
                Quantile(timesB, 0.5), Quantile(ratios, 0.5), Quantile(ratios, 0.1),
                Quantile(ratios, 0.9), Quantile(ratios, 0.0), Quantile(ratios, 1.0));
    std::fflush(stdout);
    return true;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
} // namespace

int RunInterleaved(const std::string& pairsFile, std::size_t rounds, double targetNs)
{
    std::ifstream in(pairsFile);
    if (!in)
    {
        std::fprintf(stderr, "bench: cannot read %s\n", pairsFile.c_str());
        return 2;
    }
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string a, b, c;
        if (!(fields >> a >> b) || a[0] == '#')
        {
            continue;
        }
        fields >> c;
        if (!RunPair(a, b, c, rounds, targetNs))
        {
            return 2;
        }
    }
    return 0;
}

int RunStream(const std::string& mode, std::size_t ops)
{
    const std::function<void()> operation = AnyOperation(mode);
    if (!operation)
    {
        return 2;
    }
    operation();
    const long faults = MinorFaults();
    const AllocScope scope;
    for (std::size_t i = 1; i < ops; ++i)
    {
        operation();
    }
    const AllocCount count = scope.Elapsed();
    std::printf("{\"stream\":\"%s\",\"after_first\":%zu,\"allocations\":%llu,"
                "\"minor_faults\":%ld}\n",
                mode.c_str(), ops - 1, static_cast<unsigned long long>(count.calls),
                MinorFaults() - faults);
    return 0;
}
} // namespace bench

// Small helpers shared by the figures.
//
// Threads: the benchmark's own thread.
#pragma once

#include "bench/AllocCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench
{
// The allocations of the benchmark's thread during its loop, per iteration.
// `outside`: allocations made in the loop outside the measured operation, not counted.
inline void ReportAllocations(benchmark::State& state, const AllocScope& scope,
                              const AllocCount& outside = AllocCount{})
{
    AllocCount count = scope.Elapsed();
    count.calls -= outside.calls;
    count.bytes -= outside.bytes;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(count.calls), benchmark::Counter::kAvgIterations);
    state.counters["alloc_bytes"] =
        benchmark::Counter(static_cast<double>(count.bytes), benchmark::Counter::kAvgIterations);
}

// The size of the document an operation produced, for the table.
inline void ReportDocumentSize(benchmark::State& state, std::size_t bytes)
{
    state.counters["doc_bytes"] = static_cast<double>(bytes);
}

// Preparation that cannot go wrong unless the module is broken: stop the run with a message.
inline void Require(bool condition, const std::string& what)
{
    if (!condition)
    {
        std::fprintf(stderr, "bench: %s\n", what.c_str());
        std::exit(1);
    }
}
} // namespace bench

// The figures of the benchmark binary. Each Register... function prepares its inputs on the
// started module of BenchWorld (capturing the notices that the references rebuild) and
// registers its benchmarks, ours first and then the references, so that one run measures
// them side by side. Names are "<figure>/<variant>[/<argument>]"; scripts/bench builds its
// table from them.
//
// Threads: the host thread (main), before the benchmarks run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace bench
{
void RegisterNoticeFigures();
void RegisterStatsFigures();
void RegisterEventFigures();
void RegisterRoundTripFigures();
void RegisterQueueFigures();
void RegisterFormFigures();

// One operation of a figure, by benchmark name, for the callgrind driver: prepared on the
// started module, it does what one iteration of that benchmark does. Empty for a name the
// figure does not offer ("setup_notice/ours", "setup_notice/rapidxml",
// "stats_report/changed/ours/1000", ... for the counts of the statistics figures,
// "event_parse/cert_warning/ours", ..., "round_trip/ours_handler_only").
std::function<void()> NoticeOperation(const std::string& name);
std::function<void()> StatsOperation(const std::string& name);
std::function<void()> EventOperation(const std::string& name);
std::function<void()> RoundTripOperation(const std::string& name);
// "credential_form/ours", "credential_form/rapidxml", ... (FormFigures.cpp).
std::function<void()> FormOperation(const std::string& name);
// "queue/ours", "queue/mutex_deque", "queue/mutex_list_floor": 100 items pushed, then
// popped, on the calling thread (kQueueDriverItems).
std::function<void()> QueueOperation(const std::string& name);
constexpr std::size_t kQueueDriverItems = 100;

// What the driver runs before each operation, outside the count and the allocations; empty
// for an operation that needs nothing ("setup_notice/ours_cold": the module's text caches
// emptied, as Start empties them).
std::function<void()> NoticePreparation(const std::string& name);

// The modes that scripts/bench runs under callgrind: the operation `ops` times between two
// toggles of the collection, after two untimed warm-up runs. Returns the process's exit
// status (2 for an unknown mode).
int RunDriver(const std::string& mode, std::size_t ops);

// The operation of any figure by name (the first of the ...Operation functions that knows
// it); empty, with a message, for an unknown name.
std::function<void()> AnyOperation(const std::string& name);

// The interleaved time ratios of the pairs named in `pairsFile` ("A B" a line, or "A B C"
// for A minus C against B), one JSON line a pair (Interleaved.cpp), and the stream figure
// of one operation.
int RunInterleaved(const std::string& pairsFile, std::size_t rounds, double targetNs);
int RunStream(const std::string& mode, std::size_t ops);
} // namespace bench

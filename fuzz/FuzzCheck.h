// The fuzz targets' small helpers that need nothing of the module: the check that turns a
// broken promise into a finding, a quiet log and a hash of an input.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlin_fuzz
{
// Reports `what` on standard error and aborts, which libFuzzer records as a crash with the
// input that caused it.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

// Turns off the log's standard error output (the fuzzer's own output stays readable) and
// turns verbose logging on, so that the verbose paths run too.
void QuietLog();

// A cheap, stable hash (FNV-1a) of some bytes.
std::uint32_t Hash(const std::uint8_t* data, std::size_t size);
} // namespace quorlin_fuzz

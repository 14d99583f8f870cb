// The wire schema (docs/wire-format.rng) for the fuzz targets: a sample of the notices the
// module sends under fuzzing is validated against it with libxml2's RELAX NG validator,
// so that no input makes the module speak outside its documented vocabulary.
//
// Ownership: the parsed schema and its validation context are the process's, made on first
// use and kept until the process ends.
// Threads: as each declaration says; the samples are behind a mutex of their own.
#pragma once

#include <cstddef>

namespace quorlin_fuzz
{
// [any thread] Keeps a copy of every `every`-th notice passed in (counted over the process)
// for CheckSamples. The module's worker thread calls this from OnNotice: libxml2 runs on
// the fuzzing thread only, where its per-thread state lives as long as the process (on
// the short-lived worker threads it showed as leaks).
void SampleForSchema(const char* notice, std::size_t every = 16);
// [the fuzzing thread] Validates the samples kept so far that are well-formed XML and
// drops them, failing the run (Fail) with the validator's message when one is invalid.
void CheckSamples();
} // namespace quorlin_fuzz

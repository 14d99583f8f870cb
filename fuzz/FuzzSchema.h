// The wire schema (docs/wire-format.rng) for the fuzz targets: a sample of the notices the
// module sends under fuzzing is validated against it with libxml2's RELAX NG validator,
// so that no input makes the module speak outside its documented vocabulary.
//
// Ownership: the parsed schema and its validation context are the process's, made on first
// use and kept until the process ends.
// Threads: any thread; one check at a time (a mutex of its own).
#pragma once

#include <cstddef>

namespace quorlin_fuzz
{
// Validates every `every`-th notice passed in (counted over the process) that is
// well-formed XML, and fails the run (Fail) with the validator's message when one is
// invalid.
void CheckSampleAgainstSchema(const char* notice, std::size_t every = 16);
} // namespace quorlin_fuzz

// The fuzz targets' small helpers.
#include "fuzz/FuzzCheck.h"

#include "platform/runtime/CAppLog.h"

#include <cstdio>
#include <cstdlib>

namespace quorlin_fuzz
{
void Fail(const char* what)
{
    std::fprintf(stderr, "==quorlin-fuzz== %s\n", what);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void QuietLog()
{
    CAppLog::SetStderrEnabled(false);
    CAppLog::SetVerbose(true);
}

std::uint32_t Hash(const std::uint8_t* data, std::size_t size)
{
    // An empty input returns this start value, as the loop never reads `data`.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
    {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}
} // namespace quorlin_fuzz

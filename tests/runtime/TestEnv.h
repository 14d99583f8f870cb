// Setting environment variables from tests (the runtime reads its switches from there).
#pragma once

#include <cstdlib>

namespace testenv
{
inline void Set(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}
} // namespace testenv

// Export and format-check macros of the common runtime library stand-in.
// Binary interface: the exported classes and functions pass standard-library types (strings,
// functions, containers) and C++ classes across the DLL boundary. That holds only for
// clients built by the same compiler with the same C++ runtime version, allocating from the
// same C run-time heap (on Windows each of our DLLs carries its own static copy of that
// runtime); no exception may cross the boundary in either direction.
#pragma once

#if defined(_WIN32)
#if defined(WENDRAL_RUNTIME_BUILD)
#define WENDRAL_RUNTIME_API __declspec(dllexport)
#else
#define WENDRAL_RUNTIME_API __declspec(dllimport)
#endif
#else
#define WENDRAL_RUNTIME_API __attribute__((visibility("default")))
#endif

// printf-style checking of a format argument (1-based positions). MinGW builds use the
// C99-conforming stdio (__USE_MINGW_ANSI_STDIO), hence gnu_printf there.
#if defined(__MINGW32__)
#define WENDRAL_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define WENDRAL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define WENDRAL_PRINTF(fmt, args)
#endif

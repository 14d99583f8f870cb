// A tiny shared library that exists only to prove the build pipeline: that a test
// executable finds a library of ours beside it (a DLL under wine, a shared object with
// an $ORIGIN run path natively), that classes and functions are exported with the
// dllexport/dllimport pattern the real libraries use, and that C++ objects (strings,
// threads) cross the library boundary, also where each DLL carries its own C++ runtime
// (on Windows, cmake/StaticRuntime.cmake); exceptions never cross it.
//
// Threads: every function here may be called from any thread; CSmokeCounter guards its
// value with its own mutex.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#if defined(_WIN32)
#if defined(QUORLIN_SMOKE_BUILD)
#define QUORLIN_SMOKE_API __declspec(dllexport)
#else
#define QUORLIN_SMOKE_API __declspec(dllimport)
#endif
#else
#define QUORLIN_SMOKE_API __attribute__((visibility("default")))
#endif

// A counter that can be bumped from many threads started inside the library.
class QUORLIN_SMOKE_API CSmokeCounter
{
public:
    CSmokeCounter() = default;
    virtual ~CSmokeCounter();
    CSmokeCounter(const CSmokeCounter&) = delete;
    CSmokeCounter& operator=(const CSmokeCounter&) = delete;

    void Add(int amount);
    int Value() const;

    // Starts `threads` std::threads inside the library, each adding 1 `each` times, and
    // joins them before it returns.
    void AddFromThreads(int threads, int each);

    // Allocated inside the library, released by the caller.
    std::string Describe() const;

private:
    mutable std::mutex m_lock;
    int m_value = 0;
};

// Folder of the file this library was loaded from.
QUORLIN_SMOKE_API std::filesystem::path SmokeLibraryFolder();

// A wide text built inside the library: "Gr" U+00FC U+00DF "e " U+1F600.
QUORLIN_SMOKE_API std::wstring SmokeWideGreeting();

// Throws std::runtime_error(what) and catches it inside the library, also when the
// caller's process loaded a shared unwinder first: 1 with `caught` set to its text, 0 when
// nothing was caught.
QUORLIN_SMOKE_API int SmokeThrowAndCatch(const std::string& what, std::string& caught);

// An undecorated C export, looked up by name at run time.
extern "C" QUORLIN_SMOKE_API int QuorlinSmokeAnswer(void);

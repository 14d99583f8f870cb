// Proves the build pipeline on each target: data model widths, a shared library of ours
// found beside the executable, C++ objects and exceptions crossing that library's
// boundary, threads (the posix thread model under MinGW) and wide text.
#include "tests/smoke/SmokeLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <utf8cpp/utf8.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace
{

std::filesystem::path ExecutableFolder()
{
#if defined(_WIN32)
    std::wstring name(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A failed call gives 0 and a cut path gives the buffer size; both leave an empty name and so
    // an empty folder, while a length of 40 keeps 40 characters.
    name.resize(length < name.size() ? length : 0);
    return std::filesystem::path(name).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// UTF-8 to the platform's wide form: UTF-16 where wchar_t has 16 bits, UTF-32 elsewhere.
std::wstring Widen(const std::string& utf8Text)
{
    // This is not a template, so the branch not taken is still checked by the compiler: both must
    // compile on every target.
    if constexpr (sizeof(wchar_t) == 2)
    {
        const std::u16string units = utf8::utf8to16(utf8Text);
        return std::wstring(units.begin(), units.end());
    }
    else
    {
        const std::u32string units = utf8::utf8to32(utf8Text);
        return std::wstring(units.begin(), units.end());
    }
}

std::string Narrow(const std::wstring& wide)
{
    if constexpr (sizeof(wchar_t) == 2)
    {
        return utf8::utf16to8(std::u16string(wide.begin(), wide.end()));
    }
    else
    {
        return utf8::utf32to8(std::u32string(wide.begin(), wide.end()));
    }
}

// The literal is split before the "e" because a hex escape takes every hex digit that follows: in
// one piece, \x9F and "e" would be read as a single escape.
const char kGreetingUtf8[] = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80";

} // namespace

TEST(DataModel, WidthsMatchTheTarget)
{
#if defined(_WIN32)
    EXPECT_EQ(sizeof(void*), 4u);
    EXPECT_EQ(sizeof(wchar_t), 2u);
    EXPECT_EQ(sizeof(long), 4u);
#else
    EXPECT_EQ(sizeof(void*), 8u);
    EXPECT_EQ(sizeof(wchar_t), 4u);
#endif
    EXPECT_EQ(sizeof(std::uintptr_t), sizeof(void*));
}

TEST(SharedLibrary, IsLoadedFromBesideTheExecutable)
{
    const std::filesystem::path library = SmokeLibraryFolder();
    ASSERT_FALSE(library.empty());
    // Compares the folders themselves and not their spelling, so a path through a symbolic link
    // still matches.
    EXPECT_TRUE(std::filesystem::equivalent(library, ExecutableFolder()))
        << library.string() << " vs " << ExecutableFolder().string();
}

TEST(SharedLibrary, ExportsAnUndecoratedCFunction)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&SmokeLibraryFolder), &module));
    using AnswerFn = int (*)(void);
    const auto answer = reinterpret_cast<AnswerFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "QuorlinSmokeAnswer")));
#else
    using AnswerFn = int (*)(void);
    // RTLD_DEFAULT searches what is already loaded, which includes the library because this
    // executable links to it; nothing is opened or needs closing.
    const auto answer = reinterpret_cast<AnswerFn>(dlsym(RTLD_DEFAULT, "QuorlinSmokeAnswer"));
#endif
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(QuorlinSmokeAnswer(), 42);
}

TEST(SharedLibrary, StringsCrossTheBoundaryExceptionsStayInside)
{
    CSmokeCounter counter;
    counter.Add(5);
    std::string text = counter.Describe();
    EXPECT_EQ(text, "counter at 5");
    // The text came from the library with 12 characters; growing it here makes this side allocate
    // a larger buffer and take over the contents, whose start must survive.
    text += " and grown on this side of the boundary, past any small-string buffer";
    EXPECT_EQ(text.rfind("counter at 5", 0), 0u);

    // Each DLL of ours has its own unwinder: the exception ends inside, as a code.
    std::string what;
    EXPECT_EQ(SmokeThrowAndCatch("thrown inside the library", what), 1);
    EXPECT_EQ(what, "thrown inside the library");
}

TEST(Threads, LibraryThreadsAndCallerThreadsShareOneCounter)
{
    CSmokeCounter counter;
    counter.AddFromThreads(8, 1000);
    EXPECT_EQ(counter.Value(), 8000);

    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
    {
        callers.emplace_back([&counter] { counter.Add(10); });
    }
    for (std::thread& caller : callers)
    {
        caller.join();
    }
    EXPECT_EQ(counter.Value(), 8040);
}

TEST(Threads, ConditionVariableHandsOverInOrder)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> seen;
    int turn = 0;

    std::thread consumer(
        [&]
        {
            for (int expected = 1; expected <= 3; ++expected)
            {
                std::unique_lock<std::mutex> guard(lock);
                // The condition is tested under the lock before the first wait, so a turn set
                // before this thread got here is not missed, and a spurious wake-up does no harm.
                changed.wait(guard, [&] { return turn == expected; });
                seen.push_back(turn);
                changed.notify_all();
            }
        });
    for (int next = 1; next <= 3; ++next)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waits until the previous number has been recorded: 2 is handed over only once seen holds
        // one entry. Without this, turn could pass from 1 to 2 unseen, and the consumer would wait
        // for 1 forever.
        changed.wait(guard, [&] { return seen.size() == static_cast<std::size_t>(next - 1); });
        turn = next;
        changed.notify_all();
    }
    // Only after the join may seen be read without the lock.
    consumer.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(WideText, CodeUnitsFollowTheWidthOfWchar)
{
    const std::wstring face = L"\U0001F600";
    EXPECT_EQ(face.size(), sizeof(wchar_t) == 2 ? 2u : 1u);

    const std::wstring greeting = SmokeWideGreeting();
    EXPECT_EQ(greeting, Widen(kGreetingUtf8));
    EXPECT_EQ(Narrow(greeting), kGreetingUtf8);
    // Six characters come before the face, the space included; the face adds two units in UTF-16,
    // making 8, and one in UTF-32, making 7.
    EXPECT_EQ(greeting.size(), sizeof(wchar_t) == 2 ? 8u : 7u);
}

TEST(WideText, MalformedInputIsRejected)
{
    EXPECT_THROW(Widen("\xC3"), utf8::exception);         // truncated sequence
    EXPECT_THROW(Widen("\xED\xA0\x80"), utf8::exception); // encoded surrogate
    std::wstring loneSurrogate;
    loneSurrogate.push_back(static_cast<wchar_t>(0xD800));
    // 0xD800 is the first half of a UTF-16 pair and has no second half here; in UTF-32 it is not a
    // valid code point either, so both branches of Narrow must throw.
    EXPECT_THROW(Narrow(loneSurrogate), utf8::exception);
}

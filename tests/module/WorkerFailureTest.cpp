// Running out of memory on the way in (the copy in EventNotification) and on the worker
// thread (inside an item's handler). Allocations fail on purpose: this test program
// replaces the global operator new, and an armed FailingAllocations makes every request of
// at least its size throw std::bad_alloc, on every thread or on every thread but the
// test's own. Its own program, so that no other test runs with the replacement. The thread
// sanitizer's runtime brings its own operator new, which cannot be replaced: there the
// allocation cases are skipped, and a handler fails instead through the host's notice
// callback throwing std::bad_alloc, which runs in every build. On Windows the program's
// operator new does not reach the C++ runtime's own DLL, where std::string's members and
// the runtime library's text conversion allocate: the cases that fail there are skipped.
#include "tests/module/Gate.h"
#include "tests/support/ModuleFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORLIN_TEST_NO_NEW_REPLACEMENT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORLIN_TEST_NO_NEW_REPLACEMENT 1
#endif

namespace
{
std::atomic<std::size_t> g_failFrom{0}; // 0: no allocation fails
std::atomic<bool> g_spareArmingThread{false};
std::thread::id g_armingThread; // written before g_failFrom is set, read after

[[maybe_unused]] void* Allocate(std::size_t size)
{
    const std::size_t limit = g_failFrom.load(std::memory_order_acquire);
    if (limit != 0 && size >= limit &&
        !(g_spareArmingThread.load() && std::this_thread::get_id() == g_armingThread))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if !defined(QUORLIN_TEST_NO_NEW_REPLACEMENT)
#include "tests/support/ReplacedNew.h"

void* TestAllocate(std::size_t size)
{
    return Allocate(size);
}
#endif

namespace
{
using namespace std::chrono_literals;

#if defined(_WIN32)
constexpr bool kDllAllocationsFail = false;
#else
constexpr bool kDllAllocationsFail = true;
#endif

constexpr std::size_t kLimit = 1u << 20; // 1 MiB: far above anything the module needs

// While it lives, allocations of kLimit bytes or more fail.
class FailingAllocations
{
public:
    enum class Where
    {
        EveryThread,
        OtherThreads // the thread that made this object allocates as usual
    };
    explicit FailingAllocations(Where where)
    {
        g_armingThread = std::this_thread::get_id();
        g_spareArmingThread = where == Where::OtherThreads;
        g_failFrom.store(kLimit, std::memory_order_release);
    }
    ~FailingAllocations() { g_failFrom.store(0, std::memory_order_release); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// A valid event of about `bytes` bytes: an unknown handler with a long value.
std::string LargeEvent(std::size_t bytes)
{
    return "<wdguiEvent id=\"unknown_OnPress\"><edit id=\"e\" value=\"" + std::string(bytes, 'v') +
           "\"/></wdguiEvent>";
}

const char* const kValidation = "VPN Quorlin could not validate an incoming event notification.";

class WorkerFailureTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
#if defined(QUORLIN_TEST_NO_NEW_REPLACEMENT)
        GTEST_SKIP() << "operator new cannot be replaced in this build";
#endif
    }

    // The worker thread is still there: an event is handled, a stop completes.
    void ExpectWorkerAlive()
    {
        ASSERT_EQ(Module().EventNotification("not xml"), PRESENTATION_OK);
        Settle();
        EXPECT_EQ(CountLog(kValidation), 1) << "the next item was not handled";
        const int before = Host().StopCompleteCount();
        ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
        EXPECT_TRUE(Host().WaitForStopComplete(before + 1, 5s)) << "the stop never completed";
        EXPECT_EQ(Module().Unregister(), PRESENTATION_OK);
    }
};

TEST_F(WorkerFailureTest, EventThatCannotBeCopiedIsRefusedWithMinusTen)
{
    if (!kDllAllocationsFail)
        GTEST_SKIP() << "the copy allocates inside the C++ runtime's DLL";
    ASSERT_EQ(Start(), PRESENTATION_OK);
    const std::string event = LargeEvent(2 * kLimit);
    {
        FailingAllocations failing(FailingAllocations::Where::EveryThread);
        EXPECT_EQ(Module().EventNotification(event.c_str()), PRESENTATION_WRONG_STATE);
    }
    bool logged = false;
    for (const LogRecord& r : Logs())
        logged = logged ||
                 (r.function == "CVpnQuorlin::EventNotification" && r.importance == LOG_ERROR &&
                  r.message.rfind("Could not copy the event notification", 0) == 0);
    EXPECT_TRUE(logged);
    ExpectWorkerAlive();
}

// An item whose handler runs out of memory on the worker thread: logged where it is caught
// (a host event's by the worker's barrier, with its kind; an API callback's by the callback's
// own barrier, before it returns into the API library), and the thread goes on.
struct FailingItemCase
{
    const char* name;
    int kind;
    const char* source;  // where the record comes from
    const char* message; // what it says
    bool failsInDll;     // the failing allocation is made inside a DLL
};

std::ostream& operator<<(std::ostream& os, const FailingItemCase& c)
{
    return os << c.name;
}

class FailingItemTest : public WorkerFailureTest,
                        public ::testing::WithParamInterface<FailingItemCase>
{
};

TEST_P(FailingItemTest, IsLoggedWithItsKindAndTheWorkerGoesOn)
{
    const FailingItemCase& c = GetParam();
    if (c.failsInDll && !kDllAllocationsFail)
        GTEST_SKIP() << "the failing allocation is made inside a DLL";
    ASSERT_EQ(Start(), PRESENTATION_OK);
    {
        FailingAllocations failing(FailingAllocations::Where::OtherThreads);
        if (c.kind == UiEvent)
        {
            // Copied on this thread; the worker thread's parse needs another copy.
            const std::string event = LargeEvent(2 * kLimit);
            ASSERT_EQ(Module().EventNotification(event.c_str()), PRESENTATION_OK);
        }
        else
        {
            // A notice from the VPN side whose text the worker thread cannot convert.
            Sim().InjectNotice(std::wstring(kLimit / 2, L'n'), 2, false);
        }
        Settle();
    }
    const std::string expected = c.message;
    int logged = 0;
    for (const LogRecord& r : Logs())
        logged += r.importance == LOG_ERROR && r.source == c.source && r.message == expected;
    EXPECT_EQ(logged, 1) << expected;
    ExpectWorkerAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailingItemTest,
    ::testing::Values(FailingItemCase{"HostEvent", UiEvent, "vpn/Quorlin/EventQueue",
                                      "Work item of kind 1 (UiEvent) failed: std::bad_alloc",
                                      false},
                      FailingItemCase{"ApiEvents", ProcessApiEvents, "vpn/Quorlin/ClientIfcImpl",
                                      "Failed by an exception: std::bad_alloc", true}),
    [](const ::testing::TestParamInfo<FailingItemCase>& p) { return std::string(p.param.name); });

// A handler that fails half-way, with the module lock held, in every build: the host's
// notice callback throws while the worker thread sends the notice of a host event's item
// (the tile's action button: the "Transition" update). A host event, not an API callback,
// so that the exception never has to pass through the API library's frames: on Windows
// each DLL has a runtime of its own and no exception crosses one.
class FailingHandlerTest : public ModuleFixture
{
};

TEST_F(FailingHandlerTest, AThrowingHandlerReleasesTheLockAndTheWorkerGoesOn)
{
    ASSERT_EQ(Start(), PRESENTATION_OK);
    Sim().InjectState(4, 0, L"Disconnected");
    Settle();
    std::atomic<bool> armed{true};
    Host().SetNoticeHook(
        [&armed](const char*)
        {
            if (armed.exchange(false))
                throw std::bad_alloc();
        });
    ASSERT_EQ(Module().EventNotification("<wdguiEvent id=\"simple_action_btn_OnPress\"/>"),
              PRESENTATION_OK);
    Settle();
    Host().SetNoticeHook(nullptr);
    EXPECT_FALSE(armed.load()) << "no notice was sent";
    EXPECT_TRUE(HasLog(LOG_ERROR, "Work item of kind 1 (UiEvent) failed: std::bad_alloc"));

    // The lock was released on the way out: the host thread and the worker thread both get
    // it again.
    ASSERT_EQ(Module().EventNotification("not xml"), PRESENTATION_OK);
    Settle();
    EXPECT_EQ(CountLog(kValidation), 1);
    ASSERT_EQ(Module().Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    EXPECT_TRUE(Host().WaitForStopComplete(1, 5s));
    EXPECT_EQ(Module().Unregister(), PRESENTATION_OK);
}
} // namespace

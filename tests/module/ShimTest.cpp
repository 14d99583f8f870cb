// The C-based shim: the table's layout, forwarding, the host callback tables, and every
// refusal (wrong name, unknown or twice-disposed table, null handle, Stop reason 3, null
// callback table, a refused Register or Unregister leaving the live tables in place).
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim.h"
#include "tests/support/ModuleFixture.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Drives the plugin through its C function table as a host written in C would, and checks what
// comes back through the host's own callback tables. The fixture creates a table before a test,
// and its teardown stops, unregisters and disposes whatever the test left behind, in that order.
// CHost plays the host: static functions receive it as their context and record what they are
// given, under a mutex because a stop completes on another thread. Where the table has no entry
// for something, such as translator calls, tests reach the shim object behind the handle directly.
constexpr const char* kCInterface = "c_com.tovrin.wendral.presentation";

// A C host's side: plain functions over a context.
struct CHost
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notices;
    std::vector<uintptr_t> contexts;
    int stopCompletes = 0;
    std::thread::id stopThread;
    std::vector<uint32_t> translatorArgs;

    // Both tables carry this object's address as their context, so a CHost has to stay where it
    // was built; the mutex member already rules out copying and moving.
    HostPresentationCallbacks callbacks{this, &CHost::Notice, &CHost::StopComplete};
    HostTranslatorCallbacks translator{this, &CHost::CallA, &CHost::CallB};

    static void Notice(void* context, uintptr_t hostContext, const char* notice)
    {
        auto* self = static_cast<CHost*>(context);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->notices.emplace_back(notice);
        self->contexts.push_back(hostContext);
    }
    static void StopComplete(void* context, uintptr_t hostContext)
    {
        auto* self = static_cast<CHost*>(context);
        std::lock_guard<std::mutex> guard(self->mutex);
        // The count and the thread id change under one lock, so a waiter that sees the new count
        // also sees the matching thread.
        ++self->stopCompletes;
        self->stopThread = std::this_thread::get_id();
        self->contexts.push_back(hostContext);
        // Notifying with the lock still held means a waiter cannot return, and perhaps destroy the
        // host, until this callback has finished with the condition variable.
        self->changed.notify_all();
    }
    static int32_t CallA(void* context, uint32_t a, uint32_t b, uint32_t c)
    {
        auto* self = static_cast<CHost*>(context);
        // Written without the mutex: the tests make translator calls through Shim() on their own
        // thread and read the arguments there. The results 100 here and 200 in CallB show which of
        // the two functions was reached.
        self->translatorArgs = {a, b, c};
        return 100;
    }
    static int32_t CallB(void* context, uint32_t a, uint32_t b, uint32_t c)
    {
        auto* self = static_cast<CHost*>(context);
        self->translatorArgs = {a, b, c};
        return 200;
    }
    bool WaitForStopComplete(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate compares a running total, so a completion that arrived before the wait
        // still counts and no wakeup can be missed. After five seconds without it the result is
        // false instead of a hang.
        return changed.wait_for(lock, 5s, [&] { return stopCompletes >= count; });
    }
    int StopCompletes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return stopCompletes;
    }
    std::size_t NoticeCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return notices.size();
    }
};

std::string Address(const void* p)
{
    char text[64];
    // The shim's log lines are compared with this text, so both sides must print pointers the way
    // this runtime's %p does.
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

class ShimTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        m_table = CreateCbasedPlugin(kCInterface);
        // A fatal failure here skips the test body but TearDown still runs, which is why that
        // checks m_table for null.
        ASSERT_NE(m_table, nullptr);
    }
    // Order matters: the host is waited for before Unregister, the table is disposed after it, and
    // the base fixture goes last.
    void TearDown() override
    {
        if (m_table)
        {
            // Whatever the test left running is stopped first, as a host must.
            const int before = m_registeredHost ? m_registeredHost->StopCompletes() : 0;
            // A completion may arrive before Stop even returns, so the count is taken beforehand.
            // A test that leaves the plugin started with no completions yet has before = 0 and
            // waits for 1. If Stop is refused, as when the plugin was never started, no completion
            // is awaited.
            if (m_table->Stop(m_table->handle, 2) == PRESENTATION_OK && m_registeredHost)
                m_registeredHost->WaitForStopComplete(before + 1);
            // The result is ignored, since the test may already have unregistered or never
            // registered at all.
            m_table->Unregister(m_table->handle);
            EXPECT_TRUE(DisposeCbasedPlugin(m_table));
        }
        ModuleFixture::TearDown();
    }
    CPresentationPluginShim& Shim()
    {
        // The handle is a void pointer, so the cast holds only as long as the library stores a
        // CPresentationPluginShim pointer there.
        return *static_cast<CPresentationPluginShim*>(m_table->handle);
    }
    int32_t RegisterWith(CHost& host, const char* line = "")
    {
        const int32_t rc =
            m_table->Register(m_table->handle, line, 0xC0FFEEu, &host.callbacks, &host.translator);
        // Remembered only on success; otherwise TearDown could wait on a host whose callbacks were
        // never taken.
        if (rc == PRESENTATION_OK)
            m_registeredHost = &host;
        return rc;
    }

    // Null means TearDown has nothing to stop or dispose; a test that disposes the table itself
    // must clear this first.
    PresentationPluginCTable* m_table = nullptr;
    // The host TearDown waits on for a stop to complete. Tests clear it once they have called
    // Unregister themselves.
    CHost* m_registeredHost = nullptr;
    // The host tables must outlive every use of the table, TearDown included.
    CHost m_cHost;
    // A second host whose tables are offered while the first is live, to show that a refused
    // Register does not switch to them.
    CHost m_cSecond;
};

TEST_F(ShimTest, TableHoldsItsSizeHandleAndTwelveFunctions)
{
    EXPECT_EQ(m_table->size, sizeof(PresentationPluginCTable));
    // Size, handle and twelve function pointers fill fourteen pointer-sized slots: 14 * 4 = 56
    // bytes on 32-bit, 14 * 8 = 112 on 64-bit. Adding, removing or widening an entry breaks hosts
    // built against this layout.
    EXPECT_EQ(sizeof(PresentationPluginCTable), sizeof(void*) == 4 ? 56u : 112u);
    EXPECT_NE(m_table->handle, nullptr);
    const void* functions[] = {
        reinterpret_cast<const void*>(m_table->SupportsInterface),
        reinterpret_cast<const void*>(m_table->Register),
        reinterpret_cast<const void*>(m_table->Start),
        reinterpret_cast<const void*>(m_table->Stop),
        reinterpret_cast<const void*>(m_table->Unregister),
        reinterpret_cast<const void*>(m_table->IsUIEnabled),
        reinterpret_cast<const void*>(m_table->GetIdentity),
        reinterpret_cast<const void*>(m_table->GetLabel),
        reinterpret_cast<const void*>(m_table->GetDisplayVersion),
        reinterpret_cast<const void*>(m_table->Encrypt),
        reinterpret_cast<const void*>(m_table->Decrypt),
        reinterpret_cast<const void*>(m_table->EventNotification),
    };
    for (const void* f : functions)
    {
        EXPECT_NE(f, nullptr);
    }
    EXPECT_TRUE(
        HasLog(LOG_INFO, "Leveraging C++ Plugin interface within C based Plugin interface shim"));
    EXPECT_TRUE(HasLog(LOG_INFO, "Created C Plugin interface 'c_com.tovrin.wendral.presentation'"));
    EXPECT_TRUE(m_table->SupportsInterface(m_table->handle, kCInterface, 1));
    EXPECT_FALSE(m_table->SupportsInterface(m_table->handle, kCInterface, 2));
}

TEST_F(ShimTest, LifecycleThroughTheTableReachesTheHostCallbacks)
{
    CHost& host = m_cHost;
    ASSERT_EQ(RegisterWith(host), PRESENTATION_OK);
    ASSERT_EQ(m_table->Start(m_table->handle), PRESENTATION_OK);
    // Checked without waiting, so the notice has to be delivered by the time Start returns.
    EXPECT_GE(host.NoticeCount(), 1u) << "the setup notice";
    EXPECT_TRUE(m_table->IsUIEnabled(m_table->handle));
    ASSERT_EQ(m_table->Stop(m_table->handle, 2), PRESENTATION_OK);
    ASSERT_TRUE(host.WaitForStopComplete(1));
    EXPECT_EQ(m_table->Unregister(m_table->handle), PRESENTATION_OK);
    m_registeredHost = nullptr;
    EXPECT_EQ(host.stopCompletes, 1);
    // Completion must come from a thread other than the caller's, so a host cannot count on it
    // happening inside Stop.
    EXPECT_NE(host.stopThread, std::this_thread::get_id());
    // Notices and stop completions share this list, so the loop proves that both kinds of callback
    // hand back the context given to Register.
    for (uintptr_t context : host.contexts)
    {
        EXPECT_EQ(context, 0xC0FFEEu);
    }
    ASSERT_FALSE(host.notices.empty());
    EXPECT_EQ(NoticeView(host.notices[0]).Type(), "setup");
}

TEST_F(ShimTest, IdentityAndProtectionThroughTheTable)
{
    CHost& host = m_cHost;
    ASSERT_EQ(RegisterWith(host), PRESENTATION_OK);
    ASSERT_EQ(m_table->Start(m_table->handle), PRESENTATION_OK);

    uint32_t size = 0;
    // A null buffer asks for the size: the call returns -3 and stores the needed size, here 11.
    // Encrypt and Decrypt below follow the same two-step pattern.
    EXPECT_EQ(m_table->GetDisplayVersion(m_table->handle, nullptr, &size), -3);
    EXPECT_EQ(size, 11u);
    char text[64];
    size = sizeof(text);
    EXPECT_EQ(m_table->GetIdentity(m_table->handle, text, &size), 0);
    EXPECT_STREQ(text, "com.tovrin.wendral.presentation.vpn");
    size = sizeof(text);
    EXPECT_EQ(m_table->GetLabel(m_table->handle, text, &size), 0);
    EXPECT_STREQ(text, "VPN");

    size = 0;
    ASSERT_EQ(m_table->Encrypt(m_table->handle, "c host secret", 13, nullptr, &size), -3);
    std::string hex(size, '\0');
    ASSERT_EQ(m_table->Encrypt(m_table->handle, "c host secret", 13, &hex[0], &size), 0);
    // Cut at the first terminator, so the length passed to Decrypt covers only the text and no
    // trailing null bytes from the buffer.
    hex.resize(std::strlen(hex.c_str()));
    size = 0;
    ASSERT_EQ(m_table->Decrypt(m_table->handle, hex.c_str(), static_cast<uint32_t>(hex.size()),
                               nullptr, &size),
              -3);
    std::string clear(size, '\0');
    ASSERT_EQ(m_table->Decrypt(m_table->handle, hex.c_str(), static_cast<uint32_t>(hex.size()),
                               &clear[0], &size),
              0);
    EXPECT_STREQ(clear.c_str(), "c host secret");
    // The object interface reads the same form.
    EXPECT_EQ(m_table->EventNotification(m_table->handle, "not xml"), 0);
}

TEST_F(ShimTest, NullHandleIsRefusedByEveryFunction)
{
    CHost& host = m_cHost;
    char buffer[8];
    uint32_t size = sizeof(buffer);
    // The calls run while this array is being initialised, in order, so all twelve log records
    // exist before the loop below looks for them.
    struct
    {
        const char* op;
        int32_t result;
    } const cases[] = {
        {"SupportsInterface", m_table->SupportsInterface(nullptr, kCInterface, 1) ? 1 : 0},
        {"Register", m_table->Register(nullptr, "", 0, &host.callbacks, nullptr)},
        {"Start", m_table->Start(nullptr)},
        {"Stop", m_table->Stop(nullptr, 2)},
        {"Unregister", m_table->Unregister(nullptr)},
        {"IsUIEnabled", m_table->IsUIEnabled(nullptr) ? 1 : 0},
        {"GetIdentity", m_table->GetIdentity(nullptr, buffer, &size)},
        {"GetLabel", m_table->GetLabel(nullptr, buffer, &size)},
        {"GetDisplayVersion", m_table->GetDisplayVersion(nullptr, buffer, &size)},
        {"Encrypt", m_table->Encrypt(nullptr, "x", 1, buffer, &size)},
        {"Decrypt", m_table->Decrypt(nullptr, "00", 2, buffer, &size)},
        {"EventNotification", m_table->EventNotification(nullptr, "<wdguiEvent id=\"x\"/>")},
    };
    // Runs parallel to cases: true marks entries 0 and 5, SupportsInterface and IsUIEnabled, which
    // return a boolean and can only answer false. The rest must give PRESENTATION_WRONG_STATE. A
    // new case needs its flag at the same position.
    const bool boolean[] = {true,  false, false, false, false, true,
                            false, false, false, false, false, false};
    std::size_t i = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result, boolean[i++] ? 0 : PRESENTATION_WRONG_STATE) << c.op;
        bool logged = false;
        for (const LogRecord& r : Logs())
            logged = logged || (r.message == "NULL shim handle" && r.importance == LOG_ERROR &&
                                r.function == std::string("CPresentationPluginShim::") + c.op);
        EXPECT_TRUE(logged) << c.op;
    }
    // The loop finds at least one record for each function; a total of twelve then shows that none
    // logged twice.
    EXPECT_EQ(CountLog("NULL shim handle"), 12);
    EXPECT_EQ(host.NoticeCount(), 0u);
}

TEST_F(ShimTest, StopReasonThreeIsRefusedBeforeTheModule)
{
    const std::string moduleRefusal =
        "Unexpected Stop() call (api not attached).  Was Start() called?";
    EXPECT_EQ(m_table->Stop(m_table->handle, 3), PRESENTATION_WRONG_STATE);
    // The largest unsigned value, which is also what -1 becomes, shows that the check is a range
    // and not a test for 3 alone.
    EXPECT_EQ(m_table->Stop(m_table->handle, 0xFFFFFFFFu), PRESENTATION_WRONG_STATE);
    EXPECT_EQ(CountLog("Reason out of range"), 2);
    // Both refusals return the same code, so only the log text tells whether the shim or the
    // module refused.
    EXPECT_EQ(CountLog(moduleRefusal), 0) << "never reached the module";
    // Reasons 0 to 2 are forwarded: the module refuses them (not started) itself.
    for (uint32_t reason : {0u, 1u, 2u})
    {
        EXPECT_EQ(m_table->Stop(m_table->handle, reason), PRESENTATION_WRONG_STATE);
    }
    EXPECT_EQ(CountLog(moduleRefusal), 3);
    EXPECT_EQ(CountLog("Reason out of range"), 2);
}

TEST_F(ShimTest, NullCallbackTableIsRefused)
{
    CHost& host = m_cHost;
    // The translator table is valid here, so the refusal can only come from the missing callback
    // table.
    EXPECT_EQ(m_table->Register(m_table->handle, "", 1, nullptr, &host.translator),
              PRESENTATION_MISSING_ARGUMENT);
    // Nothing was registered: the module still takes a first registration.
    EXPECT_EQ(RegisterWith(host), PRESENTATION_OK);
}

TEST_F(ShimTest, RefusedSecondRegisterKeepsTheLiveCallbacks)
{
    CHost& first = m_cHost;
    CHost& other = m_cSecond;
    ASSERT_EQ(RegisterWith(first), PRESENTATION_OK);
    // Host context and both tables differ from the first registration, so any of them leaking
    // through would show up below.
    EXPECT_EQ(m_table->Register(m_table->handle, "", 2, &other.callbacks, &other.translator),
              PRESENTATION_ALREADY_REGISTERED);
    ASSERT_EQ(m_table->Start(m_table->handle), PRESENTATION_OK);
    EXPECT_GE(first.NoticeCount(), 1u);
    EXPECT_EQ(other.NoticeCount(), 0u);
    EXPECT_EQ(Shim().TranslatorCallA(1, 2, 3), 100);
    EXPECT_EQ(first.translatorArgs, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(other.translatorArgs.empty());
}

TEST_F(ShimTest, TranslatorCallsReachTheHostOnlyWhileRegistered)
{
    CHost& host = m_cHost;
    // Before Register there is no translator table to forward to, and the shim answers with an
    // error code of its own.
    EXPECT_EQ(Shim().TranslatorCallA(1, 2, 3), PRESENTATION_WRONG_STATE);
    ASSERT_EQ(RegisterWith(host), PRESENTATION_OK);
    EXPECT_EQ(Shim().TranslatorCallA(4, 5, 6), 100);
    EXPECT_EQ(host.translatorArgs, (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(Shim().TranslatorCallB(7, 8, 9), 200);
    EXPECT_EQ(host.translatorArgs, (std::vector<uint32_t>{7, 8, 9}));
    ASSERT_EQ(m_table->Unregister(m_table->handle), PRESENTATION_OK);
    m_registeredHost = nullptr;
    EXPECT_EQ(Shim().TranslatorCallB(1, 1, 1), PRESENTATION_WRONG_STATE);
}

TEST_F(ShimTest, RegisterWithoutTranslatorTable)
{
    CHost& host = m_cHost;
    ASSERT_EQ(m_table->Register(m_table->handle, "", 0, &host.callbacks, nullptr), PRESENTATION_OK);
    // The translator table is optional: Register succeeds without it, and a translator call then
    // fails as if nothing were registered.
    EXPECT_EQ(Shim().TranslatorCallA(1, 2, 3), PRESENTATION_WRONG_STATE);
    ASSERT_EQ(m_table->Unregister(m_table->handle), PRESENTATION_OK);
}

TEST_F(ShimTest, FailedUnregisterKeepsTheHostTables)
{
    CHost& host = m_cHost;
    ASSERT_EQ(RegisterWith(host), PRESENTATION_OK);
    ASSERT_EQ(m_table->Start(m_table->handle), PRESENTATION_OK);
    // Out of order: the module stops itself and refuses.
    EXPECT_EQ(m_table->Unregister(m_table->handle), PRESENTATION_WRONG_STATE);
    // Cleared so that TearDown does not wait for a completion after this out-of-order Unregister.
    m_registeredHost = nullptr;
    EXPECT_EQ(Shim().TranslatorCallA(1, 2, 3), 100) << "tables kept";
    const std::size_t before = host.NoticeCount();
    // Calling the shim directly tests its kept callback table without needing the module to
    // produce a notice.
    Shim().OnNotice(0xC0FFEEu, "<wdguiNotice/>");
    EXPECT_EQ(host.NoticeCount(), before + 1);
}

TEST_F(ShimTest, NoticesAfterASuccessfulUnregisterAreDropped)
{
    CHost& host = m_cHost;
    Shim().OnNotice(1, "<wdguiNotice/>"); // before Register: no table, dropped
    Shim().OnStopComplete(1);
    ASSERT_EQ(RegisterWith(host), PRESENTATION_OK);
    ASSERT_EQ(m_table->Unregister(m_table->handle), PRESENTATION_OK);
    m_registeredHost = nullptr;
    Shim().OnNotice(1, "<wdguiNotice/>");
    Shim().OnStopComplete(1);
    // Start is never called, so the zero covers just the direct calls made before Register and
    // after Unregister.
    EXPECT_EQ(host.NoticeCount(), 0u);
    EXPECT_EQ(host.stopCompletes, 0);
}

TEST_F(ShimTest, DisposingTwiceOrAStrangePointerIsRefused)
{
    PresentationPluginCTable* table = m_table;
    // Ownership moves to the test; otherwise TearDown would use and dispose the table again.
    m_table = nullptr;
    EXPECT_TRUE(DisposeCbasedPlugin(table));
    EXPECT_TRUE(
        HasLog(LOG_INFO, "Disposed C Plugin for interface 'c_com.tovrin.wendral.presentation'"));
    // Disposing the C table also disposes the C++ plugin beneath it, whose interface name is the
    // same without the "c_" prefix.
    EXPECT_TRUE(
        HasLog(LOG_INFO, "Disposed C++ Plugin for interface 'com.tovrin.wendral.presentation'"));
    // The table is gone by now, so the pointer serves only as a value to look up and to print.
    EXPECT_FALSE(DisposeCbasedPlugin(table));
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unrecognized C Plugin: " + Address(table)));

    // A table the library never handed out: refused, nothing freed or touched.
    PresentationPluginCTable strange{};
    // Pointing the handle at the table itself gives a recognisable value, so the later check can
    // tell that the refusal left it unchanged.
    strange.handle = &strange;
    EXPECT_FALSE(DisposeCbasedPlugin(&strange));
    EXPECT_TRUE(HasLog(LOG_ERROR, "Unrecognized C Plugin: " + Address(&strange)));
    EXPECT_EQ(strange.handle, &strange);
    EXPECT_FALSE(DisposeCbasedPlugin(nullptr));
    for (const LogRecord& r : Logs())
    {
        if (r.function == "DisposeCbasedPresentationPlugin" ||
            r.function == "CreateCbasedPresentationPlugin")
        {
            EXPECT_EQ(r.source, "gui_sdk/src/Plugins/PresentationPluginCommon/"
                                "PresentationPluginCbasedMethods");
        }
    }
}

TEST_F(ShimTest, TwoTablesAreIndependent)
{
    CHost& host = m_cHost;
    PresentationPluginCTable* other = CreateCbasedPlugin(kCInterface);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, m_table);
    EXPECT_NE(other->handle, m_table->handle);
    // Registered directly and not through RegisterWith, which works on m_table and would make
    // TearDown wait on this host.
    ASSERT_EQ(other->Register(other->handle, "", 0, &host.callbacks, nullptr), PRESENTATION_OK);
    EXPECT_EQ(other->Unregister(other->handle), PRESENTATION_OK);
    EXPECT_TRUE(DisposeCbasedPlugin(other));
    // The first still works.
    char text[64];
    uint32_t size = sizeof(text);
    // Disposing the other table must remove only its own entry and plugin, so the first handle
    // still answers.
    EXPECT_EQ(m_table->GetIdentity(m_table->handle, text, &size), PRESENTATION_OK);
}
} // namespace

// The plug-in library as a host sees it: loaded at run time from the folder of this
// program, found through its exported names and driven only through the contract headers,
// through the object interface (here) and the C interface (from C, CHost.c).
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"
#include "tests/boundary/CHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace
{
using namespace std::chrono_literals;

// The tests load the library once per process, look up its entry points for each test, and take
// both interfaces from creation through register, start, stop and unregister to disposal. For the
// object interface a Host records callbacks under its mutex. For the C interface the CHost
// functions count them, and BoundaryNoteStopComplete adds the delivering thread to a list that the
// test reads. Stop completions arrive on another thread, so both lifecycle tests wait for one
// before they unregister and check the counts.
constexpr const char* kObjectInterface = "com.tovrin.wendral.presentation";
constexpr const char* kCInterface = "c_com.tovrin.wendral.presentation";

// The run-time loader, the one place where the two systems differ for a host.
class PluginLibrary
{
public:
    // A failed load does not throw: the handle stays null, and SetUp turns that into a test
    // failure.
    PluginLibrary()
    {
        const std::string path = ProgramFolder() + QUORLIN_PLUGIN_FILE;
#if defined(_WIN32)
        m_handle = LoadLibraryA(path.c_str());
#else
        // RTLD_NOW resolves all undefined symbols at load time, so a missing dependency fails here
        // and not in the middle of a test. RTLD_LOCAL keeps the library's names out of the lookups
        // of libraries loaded later.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // dlerror is read only after a failure, because it returns null when there is no error and
        // a std::string must not be assigned null.
        if (!m_handle)
            m_error = dlerror();
#endif
        m_path = path;
    }
    // The library stays loaded for the rest of the process, as a host keeps its plug-ins.
    bool Loaded() const
    {
        return m_handle != nullptr;
    }
    // Text for the failure message in SetUp. Windows stores no error text, so there the path is
    // returned even after a failed load.
    const std::string& Describe() const
    {
        return m_error.empty() ? m_path : m_error;
    }

    // Returns null both when the library is not loaded and when it does not export the name, so
    // callers must compare before calling. F has to match the real signature; nothing here can
    // check it.
    template <typename F> F Find(const char* name) const
    {
        if (!m_handle)
            return nullptr;
#if defined(_WIN32)
        FARPROC symbol = GetProcAddress(static_cast<HMODULE>(m_handle), name);
#else
        void* symbol = dlsym(m_handle, name);
#endif
        F function = nullptr;
        static_assert(sizeof(function) == sizeof(symbol), "function pointer width");
        // The bits are copied because standard C++ does not guarantee a cast from an object
        // pointer such as dlsym's result to a function pointer. The assertion above keeps the copy
        // within both variables.
        std::memcpy(&function, &symbol, sizeof(function));
        return function;
    }

private:
    // Keeps the trailing separator so that the file name can be appended directly: "/opt/t/host"
    // gives "/opt/t/". If the path is unknown the result is empty, and the loader gets the bare
    // file name.
    static std::string ProgramFolder()
    {
        char path[4096] = {};
#if defined(_WIN32)
        const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path) - 1);
        std::string text(path, n);
        const std::size_t slash = text.find_last_of("\\/");
#else
        // readlink writes no terminator and returns -1 on failure, so the string is built from the
        // returned length, with -1 taken as 0.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        std::string text(path, n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::size_t slash = text.find_last_of('/');
#endif
        return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    }

#if defined(_WIN32)
    HMODULE m_handle = nullptr;
#else
    void* m_handle = nullptr;
#endif
    std::string m_path;
    std::string m_error;
};

const PluginLibrary& Library()
{
    // Built on the first call, exactly once even with several threads. PluginLibrary has no
    // destructor, so nothing unloads the library at exit.
    static const PluginLibrary library;
    return library;
}

// The initialisers run for each object, so every test repeats the lookups, and the first Exports
// triggers the load.
struct Exports
{
    GetAvailableInterfacesFunc getAvailableInterfaces =
        Library().Find<GetAvailableInterfacesFunc>("GetAvailableInterfaces");
    CreatePluginFunc createPlugin = Library().Find<CreatePluginFunc>("CreatePlugin");
    DisposePluginFunc disposePlugin = Library().Find<DisposePluginFunc>("DisposePlugin");
    CreateCbasedPluginFunc createCbasedPlugin =
        Library().Find<CreateCbasedPluginFunc>("CreateCbasedPlugin");
    DisposeCbasedPluginFunc disposeCbasedPlugin =
        Library().Find<DisposeCbasedPluginFunc>("DisposeCbasedPlugin");
};

// The threads on which the C host saw its stop completions.
std::mutex g_stopMutex;
// Guarded by g_stopMutex. Entries outlive a test, so the C lifecycle test clears the list before
// it starts the plug-in.
std::vector<std::thread::id> g_stopThreads;

// A host's callback object: records what arrives; thread-safe.
class Host : public IPresentationCB
{
public:
    // Stores a copy of the text, so the record does not depend on the plug-in's buffer after the
    // call returns.
    void OnNotice(std::uintptr_t hostContext, const char* notice) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_notices.emplace_back(notice);
        m_contexts.push_back(hostContext);
    }
    void OnStopComplete(std::uintptr_t hostContext) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_stopCompletes;
        // Set under the same lock as the count, so a waiter that sees the new count also reads the
        // matching thread.
        m_stopThread = std::this_thread::get_id();
        m_contexts.push_back(hostContext);
        m_changed.notify_all();
    }
    // The count is a total since construction and is tested before sleeping, so a completion that
    // came before this call is not missed. Returns false after 10 seconds without enough
    // completions.
    bool WaitForStopComplete(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_stopCompletes >= count; });
    }
    int StopCompletes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_stopCompletes;
    }
    std::thread::id StopThread()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_stopThread;
    }
    // Returns a copy, so the caller can read it while further callbacks append.
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_notices;
    }
    std::vector<std::uintptr_t> Contexts()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_contexts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_notices;
    std::vector<std::uintptr_t> m_contexts;
    int m_stopCompletes = 0;
    std::thread::id m_stopThread;
};

class BoundaryTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests call the exports
    // without null checks. The load is checked first, so its failure is reported with the loader's
    // message and not as a missing export.
    void SetUp() override
    {
        ASSERT_TRUE(Library().Loaded()) << Library().Describe();
        ASSERT_NE(m_exports.getAvailableInterfaces, nullptr);
        ASSERT_NE(m_exports.createPlugin, nullptr);
        ASSERT_NE(m_exports.disposePlugin, nullptr);
        ASSERT_NE(m_exports.createCbasedPlugin, nullptr);
        ASSERT_NE(m_exports.disposeCbasedPlugin, nullptr);
    }

    Exports m_exports;
};

TEST_F(BoundaryTest, ListsTheTwoInterfaces)
{
    const InterfaceList list = m_exports.getAvailableInterfaces();
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.interfaces[0].name, kObjectInterface);
    EXPECT_EQ(list.interfaces[0].version, 1u);
    EXPECT_STREQ(list.interfaces[1].name, kCInterface);
    EXPECT_EQ(list.interfaces[1].version, 1u);
    // A second call must return the same array, not a new one.
    EXPECT_EQ(m_exports.getAvailableInterfaces().interfaces, list.interfaces);
}

TEST_F(BoundaryTest, ExportsNothingButTheEntryPointsUnderOtherNames)
{
    // Internal names are not reachable from outside.
    EXPECT_EQ(Library().Find<void (*)()>("CreateCbasedPresentationPlugin"), nullptr);
    EXPECT_EQ(Library().Find<void (*)()>("DisposeCbasedPresentationPlugin"), nullptr);
    // Each interface has its own create function.
    EXPECT_EQ(m_exports.createPlugin(kCInterface), nullptr);
    EXPECT_EQ(m_exports.createCbasedPlugin(kObjectInterface), nullptr);
    EXPECT_EQ(m_exports.createPlugin(nullptr), nullptr);
    EXPECT_TRUE(m_exports.disposePlugin(nullptr));
}

TEST_F(BoundaryTest, ObjectInterfaceRunsTheWholeLifecycle)
{
    Plugin* plugin = m_exports.createPlugin(kObjectInterface);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->SupportsInterface(kObjectInterface, 1));
    // The object also claims the C interface, although createPlugin refuses to create anything
    // under that name.
    EXPECT_TRUE(plugin->SupportsInterface(kCInterface, 1));
    EXPECT_FALSE(plugin->SupportsInterface(kObjectInterface, 2));
    // The object is used through the interface it said it supports.
    auto* presentation = static_cast<IPresentationPluginV3*>(plugin);

    uint32_t size = 0;
    // A null buffer with size 0 asks for the size needed. The 11 bytes are 10 characters plus the
    // terminator.
    EXPECT_EQ(presentation->GetDisplayVersion(nullptr, &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 11u);
    char text[64];
    size = sizeof(text);
    EXPECT_EQ(presentation->GetIdentity(text, &size), PRESENTATION_OK);
    EXPECT_STREQ(text, "com.tovrin.wendral.presentation.vpn");
    EXPECT_FALSE(presentation->ExtensionQuery());
    EXPECT_EQ(presentation->ExtensionRequest(1, 2), PRESENTATION_NOT_SUPPORTED);
    EXPECT_EQ(presentation->ExtensionCall(nullptr), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(presentation->Start(), PRESENTATION_NOT_REGISTERED);

    Host host;
    const std::uintptr_t context = 0x1234u;
    ASSERT_EQ(presentation->Register("", context, &host, nullptr), PRESENTATION_OK);
    // The refused second call must leave the first registration usable, which the Start below
    // relies on.
    EXPECT_EQ(presentation->Register("", context, &host, nullptr), PRESENTATION_ALREADY_REGISTERED);
    ASSERT_EQ(presentation->Start(), PRESENTATION_OK);
    // Read without waiting: the setup notice must have arrived by the time Start returns.
    ASSERT_FALSE(host.Notices().empty());
    EXPECT_NE(host.Notices()[0].find("type=\"setup\""), std::string::npos);

    // Protection round trip through the contract.
    size = 0;
    ASSERT_EQ(presentation->Encrypt("host secret", 11, nullptr, &size),
              PRESENTATION_BUFFER_TOO_SMALL);
    std::string hex(size, '\0');
    ASSERT_EQ(presentation->Encrypt("host secret", 11, &hex[0], &size), PRESENTATION_OK);
    // The reported size includes the terminator, while Decrypt takes the text length, so the
    // string is cut at the first null.
    hex.resize(std::strlen(hex.c_str()));
    size = 0;
    const auto hexLength = static_cast<uint32_t>(hex.size());
    ASSERT_EQ(presentation->Decrypt(hex.c_str(), hexLength, nullptr, &size),
              PRESENTATION_BUFFER_TOO_SMALL);
    std::string clear(size, '\0');
    ASSERT_EQ(presentation->Decrypt(hex.c_str(), hexLength, &clear[0], &size), PRESENTATION_OK);
    EXPECT_STREQ(clear.c_str(), "host secret");
    EXPECT_EQ(presentation->EventNotification("<wdguiEvent id=\"unknown_OnPress\"/>"),
              PRESENTATION_OK);

    ASSERT_EQ(presentation->Stop(PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    ASSERT_TRUE(host.WaitForStopComplete(1));
    EXPECT_EQ(presentation->Unregister(), PRESENTATION_OK);
    // The wait accepts one or more completions. This check after Unregister also catches a
    // duplicate.
    EXPECT_EQ(host.StopCompletes(), 1) << "exactly one stop completion";
    EXPECT_NE(host.StopThread(), std::this_thread::get_id()) << "on the worker thread";
    for (std::uintptr_t received : host.Contexts())
        EXPECT_EQ(received, context);
    EXPECT_TRUE(m_exports.disposePlugin(plugin));
}

TEST_F(BoundaryTest, CInterfaceRunsTheWholeLifecycleFromC)
{
    PresentationPluginCTable* table = m_exports.createCbasedPlugin(kCInterface);
    ASSERT_NE(table, nullptr);
    // Both values are 14 pointer widths, 14 x 4 = 56 and 14 x 8 = 112, which pins the table's
    // layout on either platform.
    EXPECT_EQ(table->size, sizeof(void*) == 4 ? 56u : 112u);
    CHost* host = CHost_Create(0xBEEFu);
    ASSERT_NE(host, nullptr);
    {
        std::lock_guard<std::mutex> guard(g_stopMutex);
        g_stopThreads.clear();
    }

    ASSERT_EQ(CHost_RegisterAndStart(table, host, "-sbl"), PRESENTATION_OK);
    EXPECT_EQ(CHost_SetupNotices(host), 1);
    // The last three bytes are the euro sign in UTF-8, so text outside ASCII must survive too.
    EXPECT_EQ(CHost_RoundTrip(table, "c secret \xE2\x82\xAC"), PRESENTATION_OK);
    char identity[64];
    EXPECT_EQ(CHost_Identity(table, identity, sizeof(identity)), PRESENTATION_OK);
    EXPECT_STREQ(identity, "com.tovrin.wendral.presentation.vpn");
    // A refused reason must not stop the plug-in; the valid Stop below still has to succeed.
    EXPECT_EQ(table->Stop(table->handle, 3), PRESENTATION_WRONG_STATE) << "reason out of range";
    EXPECT_EQ(table->Start(nullptr), PRESENTATION_WRONG_STATE) << "null handle";

    ASSERT_EQ(table->Stop(table->handle, PRESENTATION_STOP_KEEP_CONNECTION), PRESENTATION_OK);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The C host offers counters but nothing to wait on, so this polls. On a timeout the loop ends
    // and the next check fails.
    while (CHost_StopCompletes(host) < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(CHost_StopCompletes(host), 1);
    EXPECT_EQ(table->Unregister(table->handle), PRESENTATION_OK);
    EXPECT_EQ(CHost_StopCompletes(host), 1) << "exactly one stop completion";
    EXPECT_EQ(CHost_WrongContexts(host), 0);
    {
        std::lock_guard<std::mutex> guard(g_stopMutex);
        // The C host records the thread before it raises its counter, so the entry is present once
        // the count reads 1.
        ASSERT_EQ(g_stopThreads.size(), 1u);
        EXPECT_NE(g_stopThreads[0], std::this_thread::get_id()) << "on the worker thread";
    }

    EXPECT_TRUE(m_exports.disposeCbasedPlugin(table));
    EXPECT_FALSE(m_exports.disposeCbasedPlugin(table)) << "already taken back";
    // Freed last, because the plug-in was given pointers into this object at registration.
    CHost_Destroy(host);
}

// Neither kind of plug-in is registered or started here, so disposal must also work straight after
// creation, in reverse order.
TEST_F(BoundaryTest, SeveralPluginsLiveSideBySide)
{
    Plugin* first = m_exports.createPlugin(kObjectInterface);
    PresentationPluginCTable* table = m_exports.createCbasedPlugin(kCInterface);
    Plugin* second = m_exports.createPlugin(kObjectInterface);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(m_exports.disposePlugin(second));
    EXPECT_TRUE(m_exports.disposeCbasedPlugin(table));
    EXPECT_TRUE(m_exports.disposePlugin(first));
}
} // namespace

// Defined outside the unnamed namespace, which would give it internal linkage and hide it from
// CHost.c.
extern "C" void BoundaryNoteStopComplete(void)
{
    std::lock_guard<std::mutex> guard(g_stopMutex);
    g_stopThreads.push_back(std::this_thread::get_id());
}

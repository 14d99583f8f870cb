// The sweep's host and its counting operator new; see SweepHost.h.
#include "tests/faults/SweepHost.h"

#include "platform/vpnapi/VpnApiSim.h"
#include "tests/support/ReplacedNew.h"
#include "tools/quorlin-host/PluginLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Drives a plug-in through its object or its C-table interface while a counting allocator makes
// one chosen request fail. Arm resets the counters; from then on each request made outside a
// HostSide scope takes a number, and the one that matches the armed number throws std::bad_alloc.
// Interface calls run inside Guard, which turns an escaping exception into a recorded outcome. The
// counters belong to the whole process, so two hosts alive at once share them.
std::atomic<bool> g_armed{false};
std::atomic<long> g_failAt{0};
std::atomic<long> g_counted{0};
std::atomic<bool> g_failed{false};
// Kept per thread, so a host-side scope here exempts no plug-in thread running meanwhile. A depth
// rather than a flag, because scopes nest: an inner one takes it from 1 to 2 and back to 1, still
// exempt.
thread_local int t_hostSide = 0;

void* Allocate(std::size_t size)
{
    if (g_armed.load(std::memory_order_relaxed) && t_hostSide == 0)
    {
        // fetch_add gives the old value, so numbers start at 1: with g_failAt 3, the third request
        // reads 2, becomes 3 and fails, and the fourth succeeds. A g_failAt of 0 matches nothing,
        // which makes a run that only counts.
        const long n = g_counted.fetch_add(1) + 1;
        if (n == g_failAt.load(std::memory_order_relaxed))
        {
            g_failed = true;
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would pass for exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* g_library = nullptr; // loaded once, never unloaded

template <typename F> F Symbol(const char* name)
{
    return reinterpret_cast<F>(dlsym(g_library, name));
}
} // namespace

void* TestAllocate(std::size_t size)
{
    return Allocate(size);
}

namespace sweep
{
void Arm(long failAt)
{
    g_failAt = failAt;
    g_counted = 0;
    g_failed = false;
    // Switched on last: otherwise a request from another thread could be numbered from the old
    // count.
    g_armed = true;
}

void Disarm()
{
    // The count and the failed flag stay readable until the next Arm.
    g_armed = false;
}

long Counted()
{
    return g_counted.load();
}

bool Failed()
{
    return g_failed.load();
}

HostSide::HostSide()
{
    ++t_hostSide;
}

HostSide::~HostSide()
{
    --t_hostSide;
}

CSweepHost::CSweepHost(bool cInterface) : m_callbacks(*this), m_cInterface(cInterface) {}

// After an exception the caller gets a value-initialised result, false or 0, so only the recorded
// outcome tells that the call threw.
template <typename Call> auto CSweepHost::Guard(Call&& call) -> decltype(call())
{
    try
    {
        return call();
    }
    catch (...)
    {
        Fail(Threw);
        return decltype(call())();
    }
}

void CSweepHost::Fail(Outcome outcome)
{
    // The first failure is kept, since later ones may merely follow from it: Threw and then
    // LostStop stays Threw.
    if (m_outcome == Passed)
        m_outcome = outcome;
}

bool CSweepHost::Create()
{
    if (!g_library)
    {
        std::string path;
        {
            // The path is the host's own memory. The scope closes before dlopen, so that the load
            // itself is counted.
            HostSide host;
            path = CPluginLoader::DefaultLibraryPath();
        }
        // The library's static initialisers run here, counted: a load may not throw.
        g_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!g_library)
            return false;
    }
    return Guard(
        [this]
        {
            if (m_cInterface)
                m_table =
                    Symbol<CreateCbasedPluginFunc>("CreateCbasedPlugin")(PRESENTATION_INTERFACE_C);
            else
                m_plugin = static_cast<IPresentationPlugin*>(
                    Symbol<CreatePluginFunc>("CreatePlugin")(PRESENTATION_INTERFACE_OBJECT));
            return Created();
        });
}

std::int32_t CSweepHost::Register(const char* commandLine)
{
    // m_table is set only by Create for the C interface, so testing it selects the interface, here
    // and in the calls below. Create must have succeeded first.
    const std::int32_t rc = Guard(
        [&]
        {
            return m_table ? m_table->Register(m_table->handle, commandLine, 0x5150,
                                               m_callbacks.CCallbacks(), m_callbacks.CTranslator())
                           : m_plugin->Register(commandLine, 0x5150, &m_callbacks, &m_callbacks);
        });
    // A refused repeat does not clear an earlier success, so TearDown still unregisters.
    m_registered = m_registered || rc == PRESENTATION_OK;
    return rc;
}

std::int32_t CSweepHost::Start()
{
    const std::int32_t rc =
        Guard([&] { return m_table ? m_table->Start(m_table->handle) : m_plugin->Start(); });
    m_started = m_started || rc == PRESENTATION_OK;
    return rc;
}

std::int32_t CSweepHost::Stop(std::uint32_t reason)
{
    const std::int32_t rc = Guard(
        [&] { return m_table ? m_table->Stop(m_table->handle, reason) : m_plugin->Stop(reason); });
    // Only an accepted stop owes a completion. A refused one leaves m_started set, and TearDown
    // then tries again.
    if (rc == PRESENTATION_OK)
    {
        ++m_acceptedStops;
        m_started = false;
    }
    return rc;
}

std::int32_t CSweepHost::Unregister()
{
    const std::int32_t rc = Guard(
        [&] { return m_table ? m_table->Unregister(m_table->handle) : m_plugin->Unregister(); });
    m_registered = false;
    return rc;
}

std::int32_t CSweepHost::EventNotification(const char* document)
{
    return Guard(
        [&]
        {
            return m_table ? m_table->EventNotification(m_table->handle, document)
                           : m_plugin->EventNotification(document);
        });
}

bool CSweepHost::IsUIEnabled()
{
    return Guard(
        [&] { return m_table ? m_table->IsUIEnabled(m_table->handle) : m_plugin->IsUIEnabled(); });
}

std::int32_t CSweepHost::Text(int which, std::string& out)
{
    char buffer[256];
    std::uint32_t size = sizeof buffer;
    const std::int32_t rc = Guard(
        [&]
        {
            if (m_table)
            {
                auto* const query = which == 0   ? m_table->GetIdentity
                                    : which == 1 ? m_table->GetLabel
                                                 : m_table->GetDisplayVersion;
                return query(m_table->handle, buffer, &size);
            }
            return which == 0   ? m_plugin->GetIdentity(buffer, &size)
                   : which == 1 ? m_plugin->GetLabel(buffer, &size)
                                : m_plugin->GetDisplayVersion(buffer, &size);
        });
    // Opened only after the plug-in has answered: the copy into the string is the host's
    // allocation, while those of the call must count.
    HostSide host;
    out = rc == PRESENTATION_OK ? std::string(buffer) : std::string();
    return rc;
}

std::int32_t CSweepHost::Encrypt(const char* clear, std::string& out)
{
    char buffer[1024];
    std::uint32_t size = sizeof buffer;
    const auto length = static_cast<std::uint32_t>(std::char_traits<char>::length(clear));
    const std::int32_t rc = Guard(
        [&]
        {
            return m_table ? m_table->Encrypt(m_table->handle, clear, length, buffer, &size)
                           : m_plugin->Encrypt(clear, length, buffer, &size);
        });
    HostSide host;
    out = rc == PRESENTATION_OK ? std::string(buffer) : std::string();
    return rc;
}

std::int32_t CSweepHost::Decrypt(const std::string& hex, std::string& out)
{
    char buffer[1024];
    std::uint32_t size = sizeof buffer;
    const auto length = static_cast<std::uint32_t>(hex.size());
    const std::int32_t rc = Guard(
        [&]
        {
            return m_table ? m_table->Decrypt(m_table->handle, hex.c_str(), length, buffer, &size)
                           : m_plugin->Decrypt(hex.c_str(), length, buffer, &size);
        });
    HostSide host;
    out = rc == PRESENTATION_OK ? std::string(buffer) : std::string();
    return rc;
}

bool CSweepHost::Dispose()
{
    if (!Created())
        return true;
    const bool ok = Guard(
        [&]
        {
            return m_table ? Symbol<DisposeCbasedPluginFunc>("DisposeCbasedPlugin")(m_table)
                           : Symbol<DisposePluginFunc>("DisposePlugin")(m_plugin);
        });
    // Both pointers are dropped even when disposal answers false, so neither is used again.
    m_table = nullptr;
    m_plugin = nullptr;
    return ok;
}

void CSweepHost::RegisterAtomically(const char* commandLine)
{
    // The armed failure strikes once, so the second attempt has memory back and must succeed. One
    // refusal is accepted; two in a row record NotAtomic.
    if (Register(commandLine) != PRESENTATION_OK && Register(commandLine) != PRESENTATION_OK)
        Fail(NotAtomic);
}

void CSweepHost::StartAtomically()
{
    if (!m_registered)
        return;
    if (Start() != PRESENTATION_OK && Start() != PRESENTATION_OK)
        Fail(NotAtomic);
}

void CSweepHost::WaitForStops(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // With no accepted stop this returns at once. With two accepted and one completed, 1 < 2 keeps
    // it polling until the limit, and then LostStop is recorded.
    while (m_stopCompletes.load() < m_acceptedStops)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            Fail(LostStop);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CSweepHost::Settle()
{
    // Exempts this thread's waiting only; what the plug-in allocates on other threads meanwhile
    // still counts.
    HostSide host;
    for (int round = 0; round < 2; ++round)
    {
        if (!VpnApiSim::Instance().Barrier(std::chrono::seconds(2)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CSweepHost::TearDown()
{
    if (!Created())
        return;
    // True when the scenario left the plug-in running, as Lifecycle does; after an accepted stop
    // it is false. The wait comes before Unregister and Dispose because a pending completion still
    // calls back into this host.
    if (m_started)
        Stop(PRESENTATION_STOP_KEEP_CONNECTION);
    WaitForStops();
    if (m_registered)
        Unregister();
    Dispose();
}

void CSweepHost::OnPluginNotice(std::uintptr_t, const char*)
{
    ++m_notices;
}

void CSweepHost::OnPluginStopComplete(std::uintptr_t)
{
    ++m_stopCompletes;
}
} // namespace sweep

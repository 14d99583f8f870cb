/*
 * Runs the shared module against the simulator and records what it sends back. Start sets up the
 * simulator before it creates the module, then settles and injects a disconnected state; Stop
 * takes the same things down in reverse. Callbacks update the host's counters under one mutex, and
 * the waiting methods sleep on its condition variable until those counters move. Settle watches
 * the same notice count, together with the simulator's call record, to decide that the worker has
 * gone quiet.
 */
#include "bench/BenchWorld.h"

#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "xmlui/DisplayTextCache.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace bench
{
namespace
{
constexpr std::uintptr_t kHostContext = 0xBE7Cu;
constexpr std::chrono::milliseconds kBarrierWait{2000};
// Bounds both Settle and the wait for the stop. Settle checks it only between rounds, so a last
// barrier can add up to 2 s to the 10 s.
constexpr std::chrono::milliseconds kSettleLimit{10000};
} // namespace

void BenchHost::OnNotice(std::uintptr_t /*hostContext*/, const char* notice)
{
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        ++m_notices;
        // A null notice still counts, with size 0, but is never captured.
        m_lastSize = notice != nullptr ? std::char_traits<char>::length(notice) : 0;
        if (m_capture && notice != nullptr)
        {
            m_captured.emplace_back(notice);
        }
    }
    // Wakes all waiters, because waits for notices and for the stop share this condition variable
    // with different predicates.
    m_changed.notify_all();
}

void BenchHost::OnStopComplete(std::uintptr_t /*hostContext*/)
{
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        ++m_stopCompletes;
    }
    m_changed.notify_all();
}

std::uint64_t BenchHost::NoticeCount() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_notices;
}

std::size_t BenchHost::LastNoticeSize() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastSize;
}

void BenchHost::BeginCapture()
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_capture = true;
    m_captured.clear();
}

std::vector<std::string> BenchHost::EndCapture()
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_capture = false;
    return std::exchange(m_captured, {});
}

std::uint64_t BenchHost::WaitForNoticeAfter(std::uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping, so a notice that came before this call is not
    // missed: with seen 5 and a count already at 6, it returns 6 at once.
    m_changed.wait(lock, [&] { return m_notices > seen; });
    return m_notices;
}

bool BenchHost::WaitForStopComplete(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_stopCompletes > 0; });
}

BenchWorld& BenchWorld::Get()
{
    static BenchWorld world;
    return world;
}

bool BenchWorld::Start()
{
    if (m_module)
    {
        return true;
    }
    CAppLog::SetStderrEnabled(false);
    CAppLog::SetVerbose(false);
    VpnApiSim& sim = VpnApiSim::Instance();
    sim.Reset();
    sim.SetProfile("");
    sim.SetHostNames({L"vpn.example.com", L"vpn-eu.example.com", L"vpn-asia.example.com"});
    sim.SetDefaultHost(L"vpn.example.com");

    m_module = std::make_unique<CVpnQuorlin>();
    if (m_module->Register("", kHostContext, &m_host, nullptr) != PRESENTATION_OK ||
        m_module->Start() != PRESENTATION_OK)
    {
        std::fprintf(stderr, "bench: the module did not register and start\n");
        // Leaves Started() false, so Stop does nothing and a later Start tries again from the
        // beginning.
        m_module.reset();
        return false;
    }
    Settle();
    SetState(4, L"Disconnected");
    // Registered after the simulator came to be, so that it runs before the simulator is
    // destroyed: an exit (a benchmark's --help, a failed preparation) must not leave the
    // worker thread waiting on the simulator's destroyed mutex.
    static const bool stopAtExit = std::atexit([] { BenchWorld::Get().Stop(); }) == 0;
    static_cast<void>(stopAtExit);
    return true;
}

void BenchWorld::Stop()
{
    if (!m_module)
    {
        return;
    }
    // Waits for the completion callback only if the stop was accepted; the module is unregistered
    // and destroyed either way.
    if (m_module->Stop(PRESENTATION_STOP_KEEP_CONNECTION) == PRESENTATION_OK &&
        !m_host.WaitForStopComplete(kSettleLimit))
    {
        std::fprintf(stderr, "bench: the module did not complete its stop\n");
    }
    m_module->Unregister();
    m_module.reset();
    VpnApiSim::Instance().Reset();
}

void BenchWorld::Settle()
{
    VpnApiSim& sim = VpnApiSim::Instance();
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    // A barrier can be passed by a processing item queued before the work awaited, so only
    // several quiet rounds in a row count as settled.
    int quietRounds = 0;
    while (sim.IsAttached() && quietRounds < 3 && std::chrono::steady_clock::now() < deadline)
    {
        const auto before = std::make_tuple(m_host.NoticeCount(), sim.Calls().size());
        if (!sim.Barrier(kBarrierWait))
        {
            break;
        }
        const auto after = std::make_tuple(m_host.NoticeCount(), sim.Calls().size());
        // Either a new notice or a new simulator call resets the count: two quiet rounds and then
        // a notice mean three more are needed.
        quietRounds = after == before ? quietRounds + 1 : 0;
    }
    sim.ClearCalls();
}

void BenchWorld::EmptyTextCaches()
{
    DisplayTextCache::Drop();
}

void BenchWorld::SetState(int state, const std::wstring& text)
{
    // Set before the state is injected, so the flag already agrees when the module reacts. Only
    // state 1 counts as connected; Start's 4 gives false.
    VpnApiSim::Instance().SetConnected(state == 1);
    VpnApiSim::Instance().InjectState(state, ConnectionSubState::None, text);
    Settle();
}
} // namespace bench

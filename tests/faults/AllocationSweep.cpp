// The allocation-failure sweep: for every scenario of the table and every N from 1 to the
// number of allocations the scenario makes on behalf of the plug-in (plus a few beyond),
// one run in a process of its own in which the N-th of them fails. Every run must end
// without terminate, without hang and without leak, with OnStopComplete for every stop the
// plug-in accepted, every contract call answered (none throws), a failed Register or Start
// that can be repeated, and a fresh plug-in that does a clean lifecycle afterwards.
//
// Each run is a child of this process (fork), so that the library's load is part of every
// run and a run that ends the process is seen as such; the parent itself never loads the
// plug-in. QUORLIN_SWEEP_STRIDE=K tries every K-th N only (for a quick look by hand);
// QUORLIN_SWEEP_SCENARIO=name runs one scenario, and with QUORLIN_SWEEP_N=N only its run N,
// in this process (QUORLIN_SWEEP_LOG=1 shows its records); QUORLIN_SWEEP_JOBS=J runs J at a
// time (6).
#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "platform/vpnapi/VpnApiValues.h"
#include "tests/faults/SweepHost.h"
#include "tests/support/PromptBuilders.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWEEP_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SWEEP_LEAK_CHECK 1
#endif
#if defined(SWEEP_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

using sweep::CSweepHost;
using sweep::HostSide;

namespace
{
constexpr int kLeaked = 20;         // the run's own exit code for a leak
constexpr int kTimeoutSeconds = 60; // a run that takes longer hangs
constexpr long kBeyond = 5;         // N past the counted allocations, which fail nothing

VpnApiSim& Sim()
{
    return VpnApiSim::Instance();
}

// The VPN client's side, driven by the host's thread: its own allocations are not the
// plug-in's (but the signal it gives the plug-in is). A client whose own allocation failed
// sends its report again, as a client that retries does.
template <typename F> void Client(F&& f)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            f();
            return;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
}

StatsDesc Report(int routes, int tick)
{
    HostSide host;
    StatsDesc d;
    d.values = {{VPNStats::State, L"Connected"},
                {VPNStats::TimeConnected, L"00:00:0" + std::to_wstring(tick % 10)},
                {VPNStats::ServerAddress, L"203.0.113.7"},
                {VPNStats::BytesSent, std::to_wstring(1000 + tick)},
                {VPNStats::BytesReceived, std::to_wstring(2000 + tick)}};
    prompt_builders::AddNumberedSecureRoutes(d, routes);
    return d;
}

void Connected(CSweepHost& host)
{
    Client(
        []
        {
            Sim().SetConnected(true);
            Sim().InjectState(ConnectionState::Connected, 0, L"Connected");
        });
    host.Settle();
}

// The stop with the tunnel up: the plug-in asks for the disconnect, the client reports it.
void StopConnected(CSweepHost& host)
{
    const bool accepted = host.Stop(PRESENTATION_STOP_DISCONNECT) == PRESENTATION_OK;
    host.Settle();
    Client(
        []
        {
            Sim().SetConnected(false);
            Sim().InjectState(ConnectionState::Disconnected, 0, L"Disconnected");
        });
    if (accepted)
        host.WaitForStops();
}

void Lifecycle(CSweepHost& host)
{
    host.RegisterAtomically("-connectparam x -sbl");
    host.StartAtomically();
    std::string text, hex, clear;
    for (int which = 0; which < 3; ++which)
        host.Text(which, text);
    host.IsUIEnabled();
    if (host.Encrypt("secret", hex) == PRESENTATION_OK)
        host.Decrypt(hex, clear);
    host.Settle();
}

PromptDesc CredentialPrompt()
{
    HostSide host;
    return prompt_builders::LoginPrompt();
}

// Connect, the login banner, the credential prompt and the sign-in, as a VPN client plays
// them (the simulator's side driven from here, so that no thread of its own allocates).
void SignIn(CSweepHost& host)
{
    Client(
        []
        {
            Sim().SetHostNames({L"vpn.example.com"});
            Sim().SetDefaultHost(L"vpn.example.com");
        });
    host.RegisterAtomically("");
    host.StartAtomically();
    Client([] { Sim().InjectState(ConnectionState::Disconnected, 0, L"Disconnected"); });
    host.Settle();
    host.EventNotification("<wdguiEvent id=\"simple_action_btn_OnPress\"/>");
    host.Settle();
    Client(
        []
        {
            Sim().InjectState(ConnectionState::Connecting, 0, L"Connecting");
            Sim().InjectBanner(L"Welcome to the network. Use is monitored.");
        });
    host.Settle();
    host.EventNotification("<wdguiEvent id=\"banner_accept_OnPress\"/>");
    host.Settle();
    const PromptDesc prompt = CredentialPrompt();
    Client([&] { Sim().InjectPrompt(prompt); });
    host.Settle();
    std::string password;
    host.Encrypt("demo", password);
    std::string event;
    {
        HostSide side;
        event = "<wdguiEvent id=\"credential_ok_btn_OnPress\"><textbox id=\"username\" "
                "value=\"demo\"/><passwordbox id=\"password\" value=\"" +
                password + "\"/></wdguiEvent>";
    }
    host.EventNotification(event.c_str());
    host.Settle();
    Connected(host);
    const StatsDesc report = Report(4, 1);
    Client([&] { Sim().InjectStats(report); });
    host.Settle();
    StopConnected(host);
}

void Statistics(CSweepHost& host)
{
    host.RegisterAtomically("");
    host.StartAtomically();
    Connected(host);
    for (int tick = 0; tick < 3; ++tick)
    {
        const StatsDesc report = Report(40, tick);
        Client([&] { Sim().InjectStats(report); });
        host.Settle();
    }
    host.EventNotification("<wdguiEvent id=\"stat_reset_btn_OnPress\"/>");
    host.Settle();
}

void StopTunnelUp(CSweepHost& host)
{
    host.RegisterAtomically("");
    host.StartAtomically();
    Connected(host);
    Client([] { Sim().InjectNotice(L"Connected to vpn.example.com.", 2, false); });
    host.Settle();
    StopConnected(host);
}

// Reports come from a thread of the client's as fast as it can send them while the host
// stops with the tunnel up; their number is bounded so that the sweep's range stays small.
void StopInStorm(CSweepHost& host)
{
    host.RegisterAtomically("");
    host.StartAtomically();
    Connected(host);
    std::vector<StatsDesc> reports;
    std::thread storm;
    {
        HostSide side;
        for (int tick = 0; tick < 12; ++tick)
            reports.push_back(Report(8, tick));
        storm = std::thread(
            [&]
            {
                for (const StatsDesc& report : reports)
                    Client([&] { Sim().InjectStats(report); });
            });
    }
    StopConnected(host);
    storm.join();
}

struct Scenario
{
    const char* name;
    bool cInterface;
    void (*run)(CSweepHost&);
};

const Scenario kScenarios[] = {
    {"lifecycle", false, Lifecycle},
    {"lifecycle_c", true, Lifecycle},
    {"sign_in", false, SignIn},
    {"statistics", true, Statistics},
    {"stop_tunnel_up", false, StopTunnelUp},
    {"stop_in_storm", true, StopInStorm},
};

// After the armed part: memory is back, and a fresh plug-in must go through a clean
// lifecycle with every answer a success.
bool CleanLifecycle(bool cInterface)
{
    CSweepHost fresh(cInterface);
    if (!fresh.Create())
        return false;
    const bool ok = fresh.Register("") == PRESENTATION_OK && fresh.Start() == PRESENTATION_OK &&
                    fresh.Stop(PRESENTATION_STOP_KEEP_CONNECTION) == PRESENTATION_OK;
    fresh.WaitForStops();
    const bool down = fresh.Unregister() == PRESENTATION_OK;
    return fresh.Dispose() && ok && down && fresh.Result() == sweep::Passed;
}

// One run, in the child: returns its exit code; `counted` gets the allocations counted.
int RunOnce(const Scenario& scenario, long failAt, long& counted)
{
    {
        HostSide host;
        CAppLog::SetStderrEnabled(std::getenv("QUORLIN_SWEEP_LOG") != nullptr);
        Sim().Reset();
    }
    CSweepHost host(scenario.cInterface);
    sweep::Arm(failAt);
    if (!host.Create() && !host.Create())
    {
        sweep::Disarm();
        return sweep::NotAnswered;
    }
    scenario.run(host);
    host.TearDown();
    counted = sweep::Counted();
    sweep::Disarm();
    int outcome = host.Result();
    if (outcome == sweep::Passed && !CleanLifecycle(scenario.cInterface))
        outcome = sweep::NotUsable;
    {
        HostSide side;
        Sim().Reset();
    }
#if defined(SWEEP_LEAK_CHECK)
    if (outcome == sweep::Passed && __lsan_do_recoverable_leak_check() != 0)
        outcome = kLeaked;
#endif
    return outcome;
}

struct Child
{
    pid_t pid = 0;
    long n = 0;
    int pipe = -1;
    std::chrono::steady_clock::time_point started;
};

// Starts one run; the child reports its count through a pipe and ends with _exit.
Child Spawn(const Scenario& scenario, long failAt)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        long counted = 0;
        const int code = RunOnce(scenario, failAt, counted);
        if (::write(fds[1], &counted, sizeof counted) != static_cast<ssize_t>(sizeof counted))
            _exit(99);
        _exit(code);
    }
    ::close(fds[1]);
    return Child{pid, failAt, fds[0], std::chrono::steady_clock::now()};
}

const char* Describe(int status, bool timedOut)
{
    if (timedOut)
        return "hang";
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGABRT ? "terminate (abort)" : "killed by a signal";
    switch (WEXITSTATUS(status))
    {
    case sweep::Passed:
        return "passed";
    case sweep::Threw:
        return "exception reached the host";
    case sweep::LostStop:
        return "lost stop";
    case sweep::NotAtomic:
        return "failed Register/Start not repeatable";
    case sweep::NotUsable:
        return "no clean lifecycle afterwards";
    case sweep::NotAnswered:
        return "plug-in not created with memory back";
    case kLeaked:
        return "leak";
    default:
        return "unexpected exit";
    }
}

// Waits for one child (bounded); true when it passed.
bool Reap(const Scenario& scenario, Child& child, std::map<std::string, long>& tally, long* counted)
{
    int status = 0;
    bool timedOut = false;
    for (;;)
    {
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid)
            break;
        if (std::chrono::steady_clock::now() - child.started >
            std::chrono::seconds(kTimeoutSeconds))
        {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    long reported = -1;
    if (::read(child.pipe, &reported, sizeof reported) != static_cast<ssize_t>(sizeof reported))
        reported = -1;
    ::close(child.pipe);
    if (counted)
        *counted = reported;
    const std::string what = Describe(status, timedOut);
    ++tally[what];
    const bool passed = what == "passed";
    if (!passed)
        std::printf("  %s N=%ld: %s\n", scenario.name, child.n, what.c_str());
    return passed;
}

int Jobs()
{
    const char* jobs = std::getenv("QUORLIN_SWEEP_JOBS");
    const int n = jobs ? std::atoi(jobs) : 6;
    return n > 0 ? n : 1;
}

// The whole range of one scenario; false when some run failed.
bool SweepScenario(const Scenario& scenario, long stride)
{
    std::map<std::string, long> tally;
    std::map<std::string, long> baselineTally; // the run without failures is not in the table
    Child baseline = Spawn(scenario, 0);
    long total = 0;
    if (!Reap(scenario, baseline, baselineTally, &total) || total <= 0)
    {
        std::printf("%-15s the run without failures did not pass\n", scenario.name);
        return false;
    }
    bool ok = true;
    std::vector<Child> running;
    const long last = total + kBeyond;
    for (long n = 1; n <= last || !running.empty();)
    {
        while (n <= last && static_cast<int>(running.size()) < Jobs())
        {
            running.push_back(Spawn(scenario, n));
            n += stride;
        }
        ok = Reap(scenario, running.front(), tally, nullptr) && ok;
        running.erase(running.begin());
    }
    std::printf("%-15s N = 1..%ld (%ld allocations counted):", scenario.name, last, total);
    for (const auto& [what, count] : tally)
        std::printf(" %s %ld;", what.c_str(), count);
    std::printf("\n");
    return ok;
}
} // namespace

int main()
{
    const char* strideText = std::getenv("QUORLIN_SWEEP_STRIDE");
    const long stride = strideText ? std::max(1L, std::atol(strideText)) : 1;
    const char* only = std::getenv("QUORLIN_SWEEP_SCENARIO");
    if (const char* one = std::getenv("QUORLIN_SWEEP_N"); one && only)
    {
        // One run in this process, to look at it in a debugger.
        for (const Scenario& scenario : kScenarios)
        {
            if (std::strcmp(only, scenario.name) != 0)
                continue;
            long counted = 0;
            const int code = RunOnce(scenario, std::atol(one), counted);
            std::printf("%s N=%s: exit code %d, %ld allocations counted\n", scenario.name, one,
                        code, counted);
            return code;
        }
        return 2;
    }
    bool ok = true;
    for (const Scenario& scenario : kScenarios)
    {
        if (only && std::strcmp(only, scenario.name) != 0)
            continue;
        ok = SweepScenario(scenario, stride) && ok;
        std::fflush(stdout);
    }
    std::printf(ok ? "sweep passed\n" : "sweep FAILED\n");
    return ok ? 0 : 1;
}

// The stand-in's own script player; see VpnApiSimScript.h.
#include "platform/vpnapi/VpnApiSimScript.h"

#include "platform/runtime/CAppLog.h"
#include "platform/vpnapi/VpnApiSim.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace
{
constexpr std::int64_t MaxDelayMs = 3600000;

const struct
{
    const char* name; // the step's "on"
    const char* call; // the simulator's record of the client's call
    CSimScript::Trigger trigger;
} Triggers[] = {
    {"attach", "attach", CSimScript::Trigger::Attach},
    {"connect", "connect", CSimScript::Trigger::Connect},
    {"banner", "setBannerResponse", CSimScript::Trigger::Banner},
    {"submit", "UserSubmit", CSimScript::Trigger::Submit},
    {"disconnect", "disconnect", CSimScript::Trigger::Disconnect},
};

// The step of one line, its own fields "on" and "after_ms" taken out.
CSimScript::Step ReadStep(Json step)
{
    CSimScript::Step out;
    if (!step.is_object() || !step.contains("vpn"))
        throw StepError("a script holds only simulator steps ({\"vpn\": ...})");
    {
        Json own = Json::object();
        for (const char* key : {"on", "after_ms"})
            if (step.contains(key))
            {
                own[key] = step[key];
                step.erase(key);
            }
        CStepFields f(own, "the step's");
        const std::string on = f.Text("on");
        if (!on.empty())
        {
            for (const auto& t : Triggers)
                if (on == t.name)
                    out.on = t.trigger;
            if (out.on == CSimScript::Trigger::None)
                throw StepError("\"on\" is attach, connect, banner, submit or disconnect");
        }
        out.after = std::chrono::milliseconds(f.Int("after_ms", 0, 0, MaxDelayMs));
        f.Done();
    }
    std::string error;
    if (!ParseSimulatorStep(step, out.action, error))
        throw StepError(error);
    return out;
}
} // namespace

std::unique_ptr<CSimScript> CSimScript::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = path + ": cannot be read";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

std::unique_ptr<CSimScript> CSimScript::Parse(const std::string& text, const std::string& name,
                                              std::string& error)
{
    std::vector<Step> steps;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        try
        {
            steps.push_back(ReadStep(Json::parse(line)));
        }
        catch (const std::exception& e)
        {
            error = name + " line " + std::to_string(number) + ": " + e.what();
            return nullptr;
        }
    }
    return std::unique_ptr<CSimScript>(new CSimScript(std::move(steps)));
}

CSimScript::~CSimScript()
{
    Stop(true);
}

void CSimScript::Start(VpnApiSim& sim)
{
    m_sim = &sim;
    m_observer = sim.AddObserver([this](const ApiCall& call) { Seen(call.name); });
    // What is due at once runs now, before anything the client does.
    RunDue();
    m_thread = std::thread([this] { Wait(); });
}

void CSimScript::Stop(bool atExit)
{
    if (m_sim && m_observer)
        m_sim->RemoveObserver(m_observer);
    m_observer = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable())
        return;
#if defined(_WIN32)
    // At the process's end the thread is gone already, and waiting would hold the loader
    // lock.
    if (atExit)
    {
        m_thread.detach();
        return;
    }
#else
    (void)atExit;
#endif
    m_thread.join();
}

void CSimScript::Seen(const std::string& call)
{
    for (const auto& t : Triggers)
        if (call == t.call)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_seen[static_cast<std::size_t>(t.trigger)];
            }
            RunDue();
        }
}

void CSimScript::RunDue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running)
        return; // the thread running steps goes on to this one
    m_running = true;
    while (!m_stop && m_next < m_steps.size())
    {
        const Step& step = m_steps[m_next];
        if (!m_armed)
        {
            const auto i = static_cast<std::size_t>(step.on);
            if (step.on != Trigger::None && m_seen[i] <= m_taken[i])
                break;
            if (step.on != Trigger::None)
                ++m_taken[i];
            m_armed = true;
            m_due = std::chrono::steady_clock::now() + step.after;
        }
        if (std::chrono::steady_clock::now() < m_due)
            break; // the script's thread waits for it
        ++m_next;
        m_armed = false;
        lock.unlock();
        step.action(*m_sim);
        lock.lock();
    }
    m_running = false;
    lock.unlock();
    m_wake.notify_all();
}

void CSimScript::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop && m_next < m_steps.size())
    {
        if (!m_armed || m_running)
        {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_due;
        if (m_wake.wait_until(lock, due, [&] { return m_stop || m_running || m_due != due; }))
            continue;
        lock.unlock();
        RunDue();
        lock.lock();
    }
}

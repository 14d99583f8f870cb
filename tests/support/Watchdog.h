// Watchdog: ends the process when a test run hangs, so that a deadlock is a failure with a
// message instead of a stuck CI run. Lives for the scope it guards; any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : m_thread(
              [this, limit, what = std::move(what)]
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
                  {
                      std::fprintf(stderr, "%s did not finish within %lld s: deadlock\n",
                                   what.c_str(), static_cast<long long>(limit.count()));
                      std::fflush(stderr);
                      std::abort();
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread; // last: started once the members it uses exist
};

// CWebServer: the HTTP side of `quorlin-host serve`. It listens on 127.0.0.1 only and
// serves one page and its few requests to the CWebSession:
//
//   GET  /?token=T            the page (script and style inside it)
//   GET  /events?token=T      server-sent events: "screen" (the whole screen) and "wire"
//                             (the notices and events since the last)
//   GET  /api/state           the screen and the whole wire, as JSON
//   POST /api/step            one step line (JSON); 200, or 400 with {"error": why}
//   POST /api/dismiss         {"id": popup}: the host closes a message or notification
//   GET  /api/scenario        the steps so far as a scenario file, for download
//   GET  /api/transcript      the transcript so far (secrets masked, as `run` writes it)
//
// Every request must carry the token made at start (in the query, or the header
// X-Quorlin-Token), a Host header naming this address and port (a page of another site
// that resolves its own name to 127.0.0.1 is refused), and, when it has an Origin, this
// origin; no cross-origin headers are ever sent. Request bodies are bounded; a POST must
// be application/json.
//
// Threads: Bind, Start and Stop on the host thread; the handlers run on the server's own
// threads and only call the session's any-thread operations.
#pragma once

#include "tools/quorlin-host/WebSession.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib
{
class Server;
}

class CWebServer
{
public:
    CWebServer(CWebSession& session, std::string token);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port). False with `error` when it cannot.
    bool Bind(int port, std::string& error);
    int Port() const { return m_port; }
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();

    // 128 random bits from the system as hexadecimal text; "" when there are none.
    static std::string RandomHex();

    // Largest request body taken.
    static constexpr std::size_t kMaxBody = 64 * 1024;
    // Pages open at once (each holds a server thread for its events).
    static constexpr int kMaxPages = 4;

private:
    void Routes();

    CWebSession& m_session;
    std::string m_token;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_pages{0}; // open event streams
};

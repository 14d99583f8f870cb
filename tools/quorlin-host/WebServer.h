// CWebServer: the HTTP side of `quorlin-host serve`. It listens on 127.0.0.1 only and
// serves one page and its few requests to the CWebSession:
//
//   GET  /                    the page (script and style inside it)
//   GET  /events              server-sent events: "stream" (its number, first), "screen"
//                             (the whole screen), "patch" (what changed) and, while the
//                             page's wire drawer is open, "wire" (the notices and events
//                             since the last)
//   POST /api/wire            {"stream", "open", "opening"}: the page opened or closed its
//                             wire drawer (CWebSession::ShowWire)
//   GET  /api/state           the screen and the whole wire, as JSON
//   POST /api/step            one step line (JSON); 200, or 400 with {"error": why}
//   POST /api/dismiss         {"id": popup}: the host closes a message or notification
//   GET  /api/scenario        the steps so far as a scenario file, for download
//   GET  /api/transcript      the transcript so far (secrets masked, as `run` writes it)
//
// Every request must carry the token made at start, a Host header naming this address and
// port (a page of another site that resolves its own name to 127.0.0.1 is refused), and,
// when it has an Origin, this origin; no cross-origin headers are ever sent. The token
// comes in the header X-Quorlin-Token or the query's "token" (as scripts send it), or in
// this server's cookie: a browser that opens the page's address with the token in its
// query is answered with the cookie (HttpOnly, SameSite=Strict, Path=/, named after the
// port, so that two hosts on one machine keep theirs apart) and a redirect to the bare
// address, so that the token leaves the address bar and the history; a script that asks
// for the page with the token gets the page. A POST must be application/json. Request
// bodies are bounded (WebConnection.h); a refused one is answered with a sentence that
// says why, as every refusal is ({"error": why}).
//
// The listening socket is this server's alone: a port that another program (another
// `serve` too) listens on is an error that names the port.
//
// Threads: Bind, Start and Stop on the host thread; the handlers run on the server's own
// threads and only call the session's any-thread operations.
#pragma once

#include "tools/quorlin-host/WebConnection.h"
#include "tools/quorlin-host/WebSession.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class CWebServer
{
public:
    CWebServer(CWebSession& session, std::string token);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // [host thread; no lock] Binds 127.0.0.1:port (0: a free port). False with `error`
    // when it cannot; a port in use is named in it.
    bool Bind(int port, std::string& error);
    int Port() const { return m_port; }
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();

    // 128 random bits from the system as hexadecimal text; "" when there are none.
    static std::string RandomHex();

    // [any thread; no lock] The name of this server's cookie, for its port.
    static std::string CookieName(int port);

    // Pages open at once (each holds a server thread for its events).
    static constexpr int kMaxPages = 4;

private:
    // [host thread; no lock] Installs the handlers, before the bind.
    void Routes();
    void PageRoutes();
    void ApiRoutes();
    // [server thread; no lock] Every request: this host and port, this origin, the token;
    // the page's tokened address opened by a browser is answered with the cookie and sent
    // on to the bare address.
    httplib::Server::HandlerResponse Admit(const httplib::Request& req,
                                           httplib::Response& res) const;

    CWebSession& m_session;
    std::string m_token;
    std::unique_ptr<CHttpServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_pages{0}; // open event streams
};

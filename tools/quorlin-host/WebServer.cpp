// The HTTP side of `quorlin-host serve`; see WebServer.h.
#include "tools/quorlin-host/WebServer.h"

#include "tools/quorlin-host/WebAssets.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace
{
// Serves the browser page and its JSON interface on the loopback address, in front of a
// CWebSession. Bind() installs the routes and takes the port, Start() runs the listening loop on
// m_thread, and Stop(), which the destructor also calls, ends the loop and joins the thread. A
// request first passes the host, origin, token and content type checks of the pre-routing handler;
// its route then builds the page or calls the session. The handler compares against m_port, so
// Bind() must have succeeded before Start().
const char* const kLoopback = "127.0.0.1";
const char* const kTokenHeader = "X-Quorlin-Token";
// A page connection is woken at least this often, to notice a closed connection or a
// host that shuts down; it then sends a comment line that keeps the connection alive.
constexpr std::chrono::milliseconds kEventWait(1000);

// Equal without stopping at the first difference: the time of a refusal tells nothing
// about the token.
bool SameToken(const std::string& given, const std::string& token)
{
    // Also keeps given[i] within bounds in the loop below.
    if (given.size() != token.size())
        return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff and are never cleared: 'a' against 'b' is 0x61 ^ 0x62 = 3.
    // The result is 0 only when every character matches.
    for (std::size_t i = 0; i < token.size(); ++i)
        diff = static_cast<unsigned char>(diff | (given[i] ^ token[i]));
    return diff == 0;
}

// Only fills in the response; the caller still has to return to end the request.
void Refuse(httplib::Response& res, int status, const std::string& why)
{
    res.status = status;
    Json body = Json::object();
    body["error"] = why;
    res.set_content(CTranscript::Line(body), "application/json");
}

// Replaces the first occurrence only, and returns the text unchanged when there is none.
std::string Replaced(std::string text, const std::string& what, std::string_view with)
{
    const std::size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with.data(), with.size());
    return text;
}

} // namespace

// Gives 32 hex digits from 16 random bytes, or an empty text when the device cannot be opened or
// yields fewer bytes; a partly random text is never returned.
std::string CWebServer::RandomHex()
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    unsigned char bytes[16] = {};
    const bool read = f && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    if (f)
        std::fclose(f);
    if (!read)
        return std::string();
    for (unsigned char b : bytes)
    {
        // High half first: the byte 0x3f becomes "3f".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

CWebServer::CWebServer(CWebSession& session, std::string token)
    : m_session(session), m_token(std::move(token)), m_server(std::make_unique<httplib::Server>())
{
}

CWebServer::~CWebServer()
{
    Stop();
}

// Port 0 lets the system choose a free port, and m_port then holds the one chosen. The routes are
// installed before listening begins, so the first request already meets the checks.
bool CWebServer::Bind(int port, std::string& error)
{
    Routes();
    if (port == 0)
        m_port = m_server->bind_to_any_port(kLoopback);
    else if (m_server->bind_to_port(kLoopback, port))
        m_port = port;
    if (m_port <= 0)
    {
        error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port);
        return false;
    }
    return true;
}

// listen_after_bind() blocks until the server is stopped, hence the thread of its own.
void CWebServer::Start()
{
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

void CWebServer::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop(), and covers
    // a server that was never started.
    if (!m_thread.joinable())
        return;
    // Must precede join(), which would otherwise wait for a loop that nobody ends.
    m_server->stop();
    m_thread.join();
}

void CWebServer::Routes()
{
    httplib::Server& s = *m_server;
    s.set_payload_max_length(kMaxBody);
    s.set_keep_alive_max_count(100);
    s.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
    });

    // Every request: this host and port, this origin, the token.
    s.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res)
        {
            // Read at request time: when this handler is installed, Bind() does not know a
            // system-chosen port yet.
            const std::string port = std::to_string(m_port);
            const std::string host = req.get_header_value("Host");
            if (host != std::string(kLoopback) + ":" + port && host != "localhost:" + port)
            {
                Refuse(res, 403, "this server answers requests for 127.0.0.1:" + port + " only");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Browsers leave Origin out of plain page loads, so its absence is no reason to
            // refuse. When present it must match the Host used: a page from localhost cannot call
            // 127.0.0.1.
            if (req.has_header("Origin"))
            {
                const std::string origin = req.get_header_value("Origin");
                if (origin != "http://" + host)
                {
                    Refuse(res, 403, "requests from another origin are refused");
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            // The parameter serves requests that cannot carry an own header, such as opening the
            // page's address or an EventSource. When the header is present, the parameter is not
            // looked at, even if the header is wrong.
            const std::string given = req.has_header(kTokenHeader)
                                          ? req.get_header_value(kTokenHeader)
                                          : req.get_param_value("token");
            if (!SameToken(given, m_token))
            {
                Refuse(res, 403, "the request does not carry this server's token");
                return httplib::Server::HandlerResponse::Handled;
            }
            // rfind from position 0 tests the beginning only, so "application/json; charset=utf-8"
            // passes. An HTML form cannot send this type.
            if (req.method == "POST" &&
                req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
            {
                Refuse(res, 415, "a request body must be application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Unhandled lets httplib go on to the routes below, while Handled sends the response
            // as it stands.
            return httplib::Server::HandlerResponse::Unhandled;
        });

    s.Get("/",
          [](const httplib::Request&, httplib::Response& res)
          {
              // The page's own script and style only; anything injected into it is not run.
              const std::string nonce = RandomHex();
              std::string page(WebAsset("index.html"));
              page = Replaced(page, "{{style}}", WebAsset("style.css"));
              page = Replaced(page, "{{script}}", WebAsset("app.js"));
              // Replaced() changes one occurrence, so two calls fill two placeholders. They run
              // after the style and script are inserted and so search those texts as well.
              page = Replaced(page, "{{nonce}}", nonce);
              page = Replaced(page, "{{nonce}}", nonce);
              res.set_header("Content-Security-Policy",
                             "default-src 'none'; script-src 'nonce-" + nonce +
                                 "'; style-src 'nonce-" + nonce +
                                 "'; connect-src 'self'; img-src data:; form-action 'none'; "
                                 "base-uri 'none'; frame-ancestors 'none'");
              res.set_content(page, "text/html; charset=utf-8");
          });

    s.Get("/events",
          [this](const httplib::Request&, httplib::Response& res)
          {
              // Each open page holds one of the server's threads for its events.
              if (m_pages.fetch_add(1) >= kMaxPages)
              {
                  // fetch_add has counted this page already, so a refusal has to take it back. It
                  // returns the old value: if kMaxPages were 4, the fourth page would see 3 and
                  // enter, and the fifth would see 4.
                  m_pages.fetch_sub(1);
                  return Refuse(res, 503, "too many pages are open on this host");
              }
              // Shared because the provider runs after this handler has returned; each page has a
              // cursor of its own.
              auto cursor = std::make_shared<WebCursor>();
              res.set_chunked_content_provider(
                  "text/event-stream",
                  [this, cursor](std::size_t, httplib::DataSink& sink)
                  {
                      std::string chunk = m_session.Next(*cursor, kEventWait);
                      // Asked after the wait, so a session that closes meanwhile ends the stream
                      // now instead of after another round.
                      if (m_session.Closed())
                      {
                          sink.done();
                          return true;
                      }
                      // A line that begins with a colon is a comment in an event stream, which the
                      // browser ignores.
                      if (chunk.empty())
                          chunk = ": still here\n\n";
                      // The write fails once the page is gone, which ends the stream; the callback
                      // below then gives the page's place back.
                      return sink.write(chunk.data(), chunk.size());
                  },
                  [this](bool) { m_pages.fetch_sub(1); });
          });

    s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res)
          { res.set_content(CTranscript::Line(m_session.State()), "application/json"); });

    s.Post("/api/step",
           [this](const httplib::Request& req, httplib::Response& res)
           {
               // The body is handed over as text, and what the session refuses comes back as
               // status 400 with its own message.
               const WebOutcome outcome = m_session.Submit(req.body);
               if (!outcome.ok)
                   return Refuse(res, 400, outcome.error);
               res.set_content("{\"ok\":true}", "application/json");
           });

    s.Post("/api/dismiss",
           [this](const httplib::Request& req, httplib::Response& res)
           {
               // With exceptions turned off, malformed JSON gives a discarded value, which is not
               // an object and so gets the same 400 as a missing id.
               const Json body = Json::parse(req.body, nullptr, false);
               if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
                   return Refuse(res, 400, "dismiss needs {\"id\": the popup's id}");
               const WebOutcome outcome = m_session.Dismiss(body["id"].get<std::string>());
               if (!outcome.ok)
                   return Refuse(res, 400, outcome.error);
               res.set_content("{\"ok\":true}", "application/json");
           });

    s.Get("/api/scenario",
          [this](const httplib::Request&, httplib::Response& res)
          {
              // Makes the browser save the scenario under this name instead of showing it.
              res.set_header("Content-Disposition", "attachment; filename=\"session.jsonl\"");
              res.set_content(m_session.Scenario(), "application/x-ndjson; charset=utf-8");
          });

    s.Get("/api/transcript", [this](const httplib::Request&, httplib::Response& res)
          { res.set_content(m_session.TranscriptText(), "application/x-ndjson; charset=utf-8"); });
}

// The HTTP side of `quorlin-host serve`; see WebServer.h.
#include "tools/quorlin-host/WebServer.h"

#include "tools/quorlin-host/WebAssets.h"
#include "tools/quorlin-host/WebConnection.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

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

void Refuse(httplib::Response& res, int status, const std::string& why)
{
    if (CConnectionStream* connection = CConnectionStream::Current())
        if (connection->ClosesAfterAnswer())
            res.set_header("Connection", "close");
    res.status = status;
    Json body = Json::object();
    body["error"] = why;
    res.set_content(CTranscript::Line(body), "application/json");
}

// Where a request's token came from: only the page's address carries it in the query.
enum class TokenSource
{
    None,
    Header,
    Query,
    Cookie
};

// The value of cookie `name` in the request's Cookie headers; "" when it has none.
std::string CookieValue(const httplib::Request& req, const std::string& name)
{
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t n = 0; n < count; ++n)
    {
        const std::string header = req.get_header_value("Cookie", n);
        std::size_t at = 0;
        while (at < header.size())
        {
            const std::size_t end = std::min(header.find(';', at), header.size());
            std::size_t begin = header.find_first_not_of(' ', at);
            if (begin < end && header.compare(begin, name.size(), name) == 0 &&
                begin + name.size() < end && header[begin + name.size()] == '=')
                return header.substr(begin + name.size() + 1, end - begin - name.size() - 1);
            at = end + 1;
        }
    }
    return std::string();
}

// The token a request shows: the header, else the query, else the cookie; an empty one
// counts as none (the page sends an empty header once its address is bare).
TokenSource GivenToken(const httplib::Request& req, const std::string& cookie, std::string& token)
{
    token = req.get_header_value(kTokenHeader);
    if (!token.empty())
        return TokenSource::Header;
    token = req.get_param_value("token");
    if (!token.empty())
        return TokenSource::Query;
    token = CookieValue(req, cookie);
    return token.empty() ? TokenSource::None : TokenSource::Cookie;
}

// A browser opening an address (not a script fetching it): browsers say so with
// Sec-Fetch-Mode, older ones at least ask for a page.
bool IsNavigation(const httplib::Request& req)
{
    if (req.has_header("Sec-Fetch-Mode"))
        return req.get_header_value("Sec-Fetch-Mode") == "navigate";
    return req.get_header_value("Accept").find("text/html") != std::string::npos;
}

std::string TooLarge(const httplib::Request& req)
{
    std::string text = "the request is too large: the host takes at most " +
                       std::to_string(WebLimits::kMaxBody / 1024) + " KiB (" +
                       std::to_string(WebLimits::kMaxBody) + " bytes) in one request";
    const std::string length = req.get_header_value("Content-Length");
    if (!length.empty() && length.size() < 20)
        text += ", and this one is " + length + " bytes";
    return text + "; send a shorter step";
}

// A body sent in chunks is bounded as it is read, with its framing; decoded, it must
// still fit the bound of a body sent with its length.
bool Oversized(const httplib::Request& req, httplib::Response& res)
{
    if (req.body.size() <= WebLimits::kMaxBody)
        return false;
    if (CConnectionStream* connection = CConnectionStream::Current())
        connection->CloseAfterAnswer();
    Refuse(res, 413, TooLarge(req));
    return true;
}

// The library's own refusals (a body too large or unreadable, a page that does not exist)
// as sentences; the routes' refusals already have theirs.
httplib::Server::HandlerResponse Explained(const httplib::Request& req, httplib::Response& res)
{
    if (!res.body.empty())
        return httplib::Server::HandlerResponse::Unhandled;
    CConnectionStream* connection = CConnectionStream::Current();
    if (res.status == 413 || (connection && connection->BodyTooLarge()))
    {
        // What is left of the body is not read: the connection ends with the answer.
        if (connection)
            connection->CloseAfterAnswer();
        Refuse(res, 413, TooLarge(req));
    }
    else if (res.status == 404)
        Refuse(res, 404, "this host serves no " + CTranscript::Excerpt(req.path));
    else if (res.status == 405)
        Refuse(res, 405,
               "this host does not answer " + CTranscript::Excerpt(req.method) + " requests for " +
                   CTranscript::Excerpt(req.path));
    else
    {
        if (connection)
            connection->CloseAfterAnswer();
        Refuse(res, res.status, "the request could not be read");
    }
    return httplib::Server::HandlerResponse::Handled;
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
    : m_session(session), m_token(std::move(token)), m_server(std::make_unique<CHttpServer>())
{
}

CWebServer::~CWebServer()
{
    Stop();
}

std::string CWebServer::CookieName(int port)
{
    return "quorlin_token_" + std::to_string(port);
}

bool CWebServer::Bind(int port, std::string& error)
{
    Routes();
    errno = 0;
    if (port == 0)
        m_port = m_server->bind_to_any_port(kLoopback);
    else if (m_server->bind_to_port(kLoopback, port))
        m_port = port;
    const int why = errno;
    if (m_port <= 0)
    {
        const std::string where = std::string(kLoopback) + ":" + std::to_string(port);
        if (why == EADDRINUSE)
            error = "port " + std::to_string(port) + " is taken: another program listens on " +
                    where + " (--port 0 picks a free port)";
        else
            error =
                "cannot listen on " + where + (why ? std::string(": ") + std::strerror(why) : "");
        m_port = 0;
        return false;
    }
    m_server->WidenBacklog();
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

httplib::Server::HandlerResponse CWebServer::Admit(const httplib::Request& req,
                                                   httplib::Response& res) const
{
    using Answer = httplib::Server::HandlerResponse;
    CConnectionStream* connection = CConnectionStream::Current();
    // A refused request's body is not read: its connection ends with the answer.
    const auto refuse = [&](int status, const std::string& why)
    {
        if (connection)
            connection->CloseAfterAnswer();
        Refuse(res, status, why);
        return Answer::Handled;
    };
    const std::string port = std::to_string(m_port);
    const std::string host = req.get_header_value("Host");
    if (host != std::string(kLoopback) + ":" + port && host != "localhost:" + port)
        return refuse(403, "this server answers requests for 127.0.0.1:" + port + " only");
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host)
        return refuse(403, "requests from another origin are refused");
    std::string given;
    const TokenSource source = GivenToken(req, CookieName(m_port), given);
    if (!SameToken(given, m_token))
        return refuse(403, "the request does not carry this server's token");
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return refuse(415, "a request body must be application/json");
    if (connection)
        connection->Trust();
    if (source == TokenSource::Query && req.method == "GET" && req.path == "/" && IsNavigation(req))
    {
        // The token moves from the address into the cookie.
        res.set_header("Set-Cookie",
                       CookieName(m_port) + "=" + m_token + "; Path=/; HttpOnly; SameSite=Strict");
        if (req.get_header_value("Sec-Fetch-Site") == "cross-site")
        {
            // Opened from another site (the launcher's page is a file): a redirect would
            // stay part of that site's navigation, and the strict cookie would not go
            // with it. The bare address is opened from this origin instead.
            res.set_header("Content-Security-Policy", "default-src 'none'");
            res.set_content("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                            "<meta http-equiv=\"refresh\" content=\"0;url=/\">"
                            "<title>quorlin-host</title></head><body><p><a href=\"/\">Open the "
                            "page</a></p></body></html>\n",
                            "text/html; charset=utf-8");
        }
        else
            res.set_redirect("/", 303);
        return Answer::Handled;
    }
    return Answer::Unhandled;
}

void CWebServer::Routes()
{
    httplib::Server& s = *m_server;
    s.set_payload_max_length(WebLimits::kMaxBody);
    s.set_error_handler(httplib::Server::HandlerWithResponse(Explained));
    s.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
    });

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res)
                              { return Admit(req, res); });
    PageRoutes();
    ApiRoutes();
}

// The page and its events.
void CWebServer::PageRoutes()
{
    httplib::Server& s = *m_server;
    s.Get("/",
          [](const httplib::Request&, httplib::Response& res)
          {
              // The page's own script and style only; anything injected into it is not run.
              const std::string nonce = RandomHex();
              std::string page(WebAsset("index.html"));
              page = Replaced(page, "{{style}}", WebAsset("style.css"));
              page = Replaced(page, "{{script}}", WebAsset("app.js"));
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
                  m_pages.fetch_sub(1);
                  return Refuse(res, 503, "too many pages are open on this host");
              }
              std::shared_ptr<WebCursor> cursor = m_session.OpenStream();
              res.set_chunked_content_provider(
                  "text/event-stream",
                  [this, cursor](std::size_t, httplib::DataSink& sink)
                  {
                      std::string chunk = m_session.Next(*cursor, kEventWait);
                      if (m_session.Closed())
                      {
                          sink.done();
                          return true;
                      }
                      if (chunk.empty())
                          chunk = ": still here\n\n";
                      return sink.write(chunk.data(), chunk.size());
                  },
                  [this](bool) { m_pages.fetch_sub(1); });
          });
}

// What the page and scripts ask and send.
void CWebServer::ApiRoutes()
{
    httplib::Server& s = *m_server;
    s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res)
          { res.set_content(CTranscript::Line(m_session.State()), "application/json"); });

    s.Post("/api/step",
           [this](const httplib::Request& req, httplib::Response& res)
           {
               if (Oversized(req, res))
                   return;
               const WebOutcome outcome = m_session.Submit(req.body);
               if (!outcome.ok)
                   return Refuse(res, 400, outcome.error);
               res.set_content("{\"ok\":true}", "application/json");
           });

    s.Post("/api/dismiss",
           [this](const httplib::Request& req, httplib::Response& res)
           {
               if (Oversized(req, res))
                   return;
               const Json body = Json::parse(req.body, nullptr, false);
               if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
                   return Refuse(res, 400, "dismiss needs {\"id\": the popup's id}");
               const WebOutcome outcome = m_session.Dismiss(body["id"].get<std::string>());
               if (!outcome.ok)
                   return Refuse(res, 400, outcome.error);
               res.set_content("{\"ok\":true}", "application/json");
           });

    s.Post("/api/wire",
           [this](const httplib::Request& req, httplib::Response& res)
           {
               if (Oversized(req, res))
                   return;
               const Json body = Json::parse(req.body, nullptr, false);
               const auto field = [&](const char* name)
               { return body.is_object() ? body.value(name, Json()) : Json(); };
               if (!field("stream").is_number_unsigned() || !field("open").is_boolean() ||
                   !field("opening").is_number_unsigned())
                   return Refuse(res, 400,
                                 "wire needs {\"stream\": the page's stream, \"open\": true or "
                                 "false, \"opening\": the page's number of it}");
               if (!m_session.ShowWire(field("stream").get<std::uint64_t>(),
                                       field("open").get<bool>(),
                                       field("opening").get<std::uint64_t>()))
                   return Refuse(res, 400, "no page stream of that number is open");
               res.set_content("{\"ok\":true}", "application/json");
           });

    s.Get("/api/scenario",
          [this](const httplib::Request&, httplib::Response& res)
          {
              res.set_header("Content-Disposition", "attachment; filename=\"session.jsonl\"");
              res.set_content(m_session.Scenario(), "application/x-ndjson; charset=utf-8");
          });

    s.Get("/api/transcript", [this](const httplib::Request&, httplib::Response& res)
          { res.set_content(m_session.TranscriptText(), "application/x-ndjson; charset=utf-8"); });
}

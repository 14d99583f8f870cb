// `quorlin-host serve`'s HTTP server over real sockets on 127.0.0.1, with the plug-in
// behind it, as the clients a person's machine may hold would use it: a body is bounded
// however it is sent and a refused one is told why in a sentence; silent and trickling
// connections without the token are closed and do not keep the page from loading; the
// port is this server's alone; the token is taken from the header, the query or the
// cookie that the page's address is swapped for.
#include "tools/quorlin-host/WebServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The fixture gives this value to the server and the tests put it in the header, the query or the
// cookie, so a request meant to be admitted carries the very same text.
const std::string kToken = "0123456789abcdef0123456789abcdef";
// Bound of every wait for the server; generous for the sanitizer builds.
constexpr milliseconds kWait(15000);

// One client connection, read and written by hand.
class CClient
{
public:
    // The constructor connects at once and keeps the outcome for Connected() instead of failing
    // the test. If socket() returned -1, connect() fails on that descriptor too, so m_connected
    // covers both failures.
    explicit CClient(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~CClient() { ::close(m_fd); }
    // The object owns m_fd and closes it in its destructor. A copy would close the same descriptor
    // a second time, by then perhaps one that belongs to another connection.
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    bool Connected() const { return m_connected; }

    // False once the server no longer takes what is sent.
    bool Send(const std::string& data)
    {
        // send() may take only part of the data, so `at` counts the bytes accepted so far and the
        // loop offers the rest. A body of 10 MiB takes several rounds.
        std::size_t at = 0;
        while (at < data.size())
        {
            // Without MSG_NOSIGNAL, writing to a connection that the server has closed would raise
            // SIGPIPE and end the test process instead of returning an error.
            const ssize_t n = ::send(m_fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything the server sends until it closes the connection or `wait` has passed;
    // `closed` says which.
    std::string Receive(milliseconds wait, bool& closed)
    {
        std::string out;
        closed = false;
        // The end is a fixed point in time, so a server that keeps sending small pieces cannot
        // stretch the wait.
        const Clock::time_point end = Clock::now() + wait;
        while (Clock::now() < end)
        {
            pollfd p = {m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
            // Time can run out between the loop's check and this line. A negative timeout would
            // make poll() wait without limit and 0 would spin, so anything below 1 ms becomes 1.
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero is an orderly end and a negative result an error such as a reset, which a
            // server may cause by closing with unread input. Both count as closed, and the text
            // received before stays in the result.
            if (n <= 0)
            {
                closed = true;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    // One whole answer: its head and as much of its body as its length says.
    std::string Answer()
    {
        // The text is examined again after each read, and the method returns as soon as the answer
        // is complete, without waiting for the connection to close. On a timeout or an early close
        // the caller gets what has arrived, perhaps nothing.
        std::string out;
        const Clock::time_point end = Clock::now() + kWait;
        while (Clock::now() < end)
        {
            const std::size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos)
            {
                // A match behind the head belongs to the body and is ignored; the length is then 0
                // and the head alone is a complete answer. The 16 skips "Content-Length: ", and
                // stoul stops at the line's end.
                const std::size_t at = out.find("Content-Length: ");
                const std::size_t length =
                    at == std::string::npos || at > head ? 0 : std::stoul(out.substr(at + 16));
                // The 4 is the blank line's CR LF CR LF between head and body.
                if (out.size() >= head + 4 + length)
                    return out;
            }
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int m_fd;
    bool m_connected = false;
};

std::string Status(const std::string& answer)
{
    // Without a line end, find() gives npos and the whole text is returned, so an empty answer has
    // an empty status and matches no expected one.
    return answer.substr(0, answer.find("\r\n"));
}

std::string Body(const std::string& answer)
{
    const std::size_t head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

// Writes the body in HTTP's chunked coding: the size in hex, the piece, and a zero-size chunk at
// the end. 71680 bytes in pieces of 8192 give eight chunks marked 2000 and one marked 1800 (6144
// bytes). `chunk` must be above 0, or the loop does not end.
std::string Chunked(const std::string& body, std::size_t chunk)
{
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk)
    {
        const std::string part = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// The host thread runs the session; the test's thread is the page's side.
class WebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The promise carries the result of Begin() back from the host thread. SetUp waits for it
        // before it binds the server, so no request can arrive ahead of the session's start. The
        // session begins, runs and ends on that one thread.
        std::promise<bool> begun;
        std::future<bool> started = begun.get_future();
        m_host = std::thread(
            [this, &begun]
            {
                std::string error;
                const bool ok = m_session.Begin(error);
                begun.set_value(ok);
                // Short slices of 20 ms let the loop notice m_stop soon. When Begin() failed, the
                // loop is skipped and End() follows directly.
                while (ok && !m_stop)
                    m_session.RunPending(milliseconds(20));
                m_session.End();
            });
        ASSERT_TRUE(started.get());
        std::string error;
        // Port 0 lets the system pick a free port; the requests take the real number from Port().
        ASSERT_TRUE(m_server.Bind(0, error)) << error;
        m_server.Start();
    }

    void TearDown() override
    {
        // The flag must be set before the join, because the host's loop ends on nothing else.
        // GoogleTest runs TearDown after a failed SetUp as well, hence the check for a joinable
        // thread.
        m_stop = true;
        if (m_host.joinable())
            m_host.join();
        m_server.Stop();
    }

    int Port() const { return m_server.Port(); }
    // `more` holds whole header lines, each with its own CR LF; the blank line that ends the head
    // is added here.
    std::string Head(const std::string& line, const std::string& more = std::string()) const
    {
        return line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port()) + "\r\n" + more +
               "\r\n";
    }
    // `framing` must describe `body` (a length or the chunked coding), since no such header is
    // added here.
    std::string Step(const std::string& body, const std::string& framing) const
    {
        return Head("POST /api/step", "X-Quorlin-Token: " + kToken +
                                          "\r\nContent-Type: application/json\r\n" + framing) +
               body;
    }
    // A failed connection or send is not reported by itself: it shows as an empty answer.
    std::string Get(const std::string& target, const std::string& more = std::string())
    {
        CClient client(Port());
        client.Send(Head("GET " + target, more));
        return client.Answer();
    }

    // The server is built on the session, so the session is declared first and destroyed after it.
    CWebSession m_session{HostOptions(), false};
    CWebServer m_server{m_session, kToken};
    std::thread m_host;
    std::atomic<bool> m_stop{false};
};

TEST_F(WebServerTest, EveryBodyIsBoundedHoweverSentAndARefusalSaysWhy)
{
    // 10 * 1024 * 1024 is the 10485760 that the first refusal must name. The 70 KiB text has 71680
    // bytes, 6144 above the limit of 65536.
    const std::string large(10 * 1024 * 1024, 'x');
    const std::string overDecoded(70 * 1024, 'y'); // within the framing allowance
    const struct
    {
        const char* what;
        std::string request;
        const char* status;
        const char* says;
    } cases[] = {
        {"with a length", Step(large, "Content-Length: " + std::to_string(large.size()) + "\r\n"),
         "HTTP/1.1 413", "this one is 10485760 bytes"},
        {"in chunks", Step(Chunked(large, 65536), "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 413",
         "at most 64 KiB (65536 bytes)"},
        {"in chunks, over only when decoded",
         Step(Chunked(overDecoded, 8192), "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 413",
         "at most 64 KiB (65536 bytes)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CClient client(Port());
        ASSERT_TRUE(client.Connected());
        client.Send(c.request); // the server may stop reading on the way
        bool closed = false;
        // Receive() is used rather than Answer(), which would return once the body is complete and
        // not see whether the connection ends.
        const std::string answer = client.Receive(kWait, closed);
        EXPECT_EQ(Status(answer).rfind(c.status, 0), 0u) << Status(answer);
        // With exceptions off, a body that is no JSON gives a discarded value, so the next
        // assertion fails and prints the body's start.
        const Json error = Json::parse(Body(answer), nullptr, false);
        ASSERT_TRUE(error.is_object()) << Body(answer).substr(0, 200);
        EXPECT_NE(error["error"].get<std::string>().find(c.says), std::string::npos)
            << error["error"];
        EXPECT_TRUE(closed) << "the rest of the body is not read: the connection ends";
    }
    // Nothing of it ran; a step that is not JSON is quoted by a short prefix only.
    EXPECT_EQ(m_session.TranscriptText().find("xxxxxxxx"), std::string::npos);
    CClient client(Port());
    // 61440 bytes are below the limit of 65536, so this body passes the size check and is refused
    // for its content: 400, not 413.
    const std::string junk(60 * 1024, 'z');
    client.Send(Step(junk, "Content-Length: " + std::to_string(junk.size()) + "\r\n"));
    const std::string answer = client.Answer();
    EXPECT_EQ(Status(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_LT(Body(answer).size(), 300u) << Body(answer).substr(0, 300);
    EXPECT_NE(Body(answer).find("not a JSON text: zzzz"), std::string::npos);
}

TEST_F(WebServerTest, ConnectionsWithoutTheTokenAreClosedAndThePageStillLoads)
{
    // A hundred connections that begin a request and never finish it, and one that trickles
    // a header byte after byte.
    std::vector<std::unique_ptr<CClient>> silent;
    // These heads lack the blank line, so the requests stay incomplete. The clients are kept in
    // the vector so that their side is still open while the page is loaded.
    for (int i = 0; i < 100; ++i)
    {
        silent.push_back(std::make_unique<CClient>(Port()));
        ASSERT_TRUE(silent.back()->Connected());
        silent.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    const std::string page = Get("/", "X-Quorlin-Token: " + kToken + "\r\n");
    EXPECT_EQ(Status(page), "HTTP/1.1 200 OK");
    EXPECT_NE(page.find("<html"), std::string::npos);

    CClient trickle(Port());
    // Sent round and round, this text holds single line ends but no blank line, so the head is not
    // finished however long the sending lasts.
    const std::string header = "GET / HTTP/1.1\r\nX-Padding: " + std::string(200, 'a');
    bool sending = true;
    const Clock::time_point end = Clock::now() + kWait;
    for (std::size_t i = 0; sending && Clock::now() < end; ++i)
    {
        sending = trickle.Send(std::string(1, header[i % header.size()]));
        bool closed = false;
        // The wait paces the sending and notices a close. At 100 ms a byte, about 150 bytes go out
        // within kWait, fewer than the 227 of one pass.
        trickle.Receive(milliseconds(100), closed);
        sending = sending && !closed;
    }
    EXPECT_FALSE(sending) << "a connection that trickles its head is closed";
    for (auto& c : silent)
    {
        bool closed = false;
        c->Receive(kWait, closed);
        EXPECT_TRUE(closed);
    }
}

TEST_F(WebServerTest, ThePortIsThisServersAlone)
{
    CWebSession other(HostOptions(), false);
    CWebServer second(other, kToken);
    std::string error;
    EXPECT_FALSE(second.Bind(Port(), error));
    EXPECT_NE(error.find("port " + std::to_string(Port()) + " is taken"), std::string::npos)
        << error;
}

TEST_F(WebServerTest, TheAddressesTokenBecomesACookieAndScriptsStillSendIt)
{
    // Browsers do not separate cookies by port, so the name depends on the port; a row below
    // checks that another port's cookie is refused.
    const std::string cookie = CWebServer::CookieName(Port()) + "=" + kToken;
    const std::string swap = Get("/?token=" + kToken, "Sec-Fetch-Mode: navigate\r\n");
    EXPECT_EQ(Status(swap), "HTTP/1.1 303 See Other");
    EXPECT_NE(swap.find("\r\nLocation: /\r\n"), std::string::npos) << swap;
    EXPECT_NE(swap.find("\r\nSet-Cookie: " + cookie + "; Path=/; HttpOnly; SameSite=Strict\r\n"),
              std::string::npos)
        << swap;
    // Opened from another site (a file): the cookie, and the bare address opened from here.
    const std::string bounce =
        Get("/?token=" + kToken, "Sec-Fetch-Mode: navigate\r\nSec-Fetch-Site: cross-site\r\n");
    // A SameSite=Strict cookie is not sent on a redirect that another site set off, so a 303 would
    // lead to a refusal. A page that refreshes itself makes the next request come from this site.
    EXPECT_EQ(Status(bounce), "HTTP/1.1 200 OK");
    EXPECT_NE(bounce.find("\r\nSet-Cookie: " + cookie + ";"), std::string::npos) << bounce;
    EXPECT_NE(bounce.find("<meta http-equiv=\"refresh\" content=\"0;url=/\">"), std::string::npos);
    EXPECT_EQ(Body(bounce).find(kToken), std::string::npos);
    // A token in the query is swapped for a cookie when the request looks like a browser opening a
    // page (Sec-Fetch-Mode, or an Accept of text/html); other clients get their answer directly
    // with 200.
    const struct
    {
        const char* what;
        std::string target;
        std::string headers;
        const char* status;
    } cases[] = {
        {"the page with the cookie", "/", "Cookie: a=b; " + cookie + "\r\n", "HTTP/1.1 200 OK"},
        {"the page's requests: an empty header and the cookie", "/api/state",
         "X-Quorlin-Token: \r\nCookie: " + cookie + "\r\n", "HTTP/1.1 200 OK"},
        {"a script: the query", "/api/state?token=" + kToken, "", "HTTP/1.1 200 OK"},
        {"a script asking for the page with the query", "/?token=" + kToken, "", "HTTP/1.1 200 OK"},
        {"an older browser opening the address", "/?token=" + kToken,
         "Accept: text/html,application/xhtml+xml\r\n", "HTTP/1.1 303 See Other"},
        {"a script: the header", "/api/state", "X-Quorlin-Token: " + kToken + "\r\n",
         "HTTP/1.1 200 OK"},
        {"a script asking for the page with the header", "/", "X-Quorlin-Token: " + kToken + "\r\n",
         "HTTP/1.1 200 OK"},
        {"another cookie", "/", "Cookie: " + CWebServer::CookieName(Port()) + "=0000\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"another port's cookie", "/",
         "Cookie: " + CWebServer::CookieName(Port() + 1) + "=" + kToken + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"nothing", "/", "", "HTTP/1.1 403 Forbidden"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Status(Get(c.target, c.headers)), c.status);
    }
}
} // namespace

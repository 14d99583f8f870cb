// The connections of `quorlin-host serve`'s HTTP server: how long a client may take and
// how much it may send, so that a few slow, silent or greedy clients on this machine cannot
// hold the server or its memory while the person's page is served.
//
// - A new connection must have sent a whole request head that carries the server's token
//   within kTokenWait of being accepted; a connection that has not is closed. A request
//   that is refused (no token, another host or origin) is answered and its connection
//   closed: only a connection that has shown the token is kept alive.
// - Between two requests a connection may stay idle for kKeepAliveIdle, for at most
//   kKeepAliveRequests requests; each later head must arrive within kHeadWait.
// - A head is at most kMaxHead bytes; a body, however it is sent (with a length or in
//   chunks), at most kMaxBodyOnWire bytes as read from the socket, which bounds the time
//   and memory one request costs; the routes bound the decoded body by kMaxBody.
// - kWorkers connections are served at once, each on a thread of its own, so that the
//   page loads while a hundred silent connections wait to be closed.
//
// CConnectionStream is what the server's library reads a request from and writes the
// answer to; CHttpServer runs one connection's requests through the library with these
// bounds. Threads: a CConnectionStream lives on the server thread that serves its
// connection and is used only there; CHttpServer's operations are the library's.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace WebLimits
{
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kTokenWait(2000);
constexpr std::chrono::milliseconds kHeadWait(2000);
constexpr std::chrono::milliseconds kKeepAliveIdle(5000);
// One read or write that makes no progress for this long ends the connection.
constexpr std::chrono::milliseconds kIoWait(5000);
constexpr std::size_t kKeepAliveRequests = 100;
constexpr std::size_t kMaxHead = 32 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024;
// A chunked body's framing is counted too: the decoded body plus this allowance.
constexpr std::size_t kMaxBodyOnWire = kMaxBody + 16 * 1024;
constexpr std::size_t kWorkers = 128;
constexpr int kBacklog = 128;
} // namespace WebLimits

// One accepted socket as the server's library sees it. Not owning: the server closes it.
class CConnectionStream : public httplib::Stream
{
public:
    // [any thread; no lock] `acceptedAt`: when the listening thread accepted the socket.
    CConnectionStream(int socket, WebLimits::Clock::time_point acceptedAt);

    // [server thread; no lock] Waits for the first byte of the next request, up to `idle`,
    // returning early (false) when `stopping` says so; false when none came.
    bool WaitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stopping);
    // [server thread; no lock] A request starts: its head must be in by `headDeadline`.
    void BeginRequest(WebLimits::Clock::time_point headDeadline);
    // [server thread; no lock] The head is read: from now on the bytes read are the body's.
    void HeadRead();
    // [server thread; no lock] The request carried the token: the connection may be kept.
    void Trust() { m_trusted = true; }
    // [server thread; no lock] The connection is closed once the answer is written.
    void CloseAfterAnswer() { m_closeAfter = true; }

    bool Trusted() const { return m_trusted; }
    bool ClosesAfterAnswer() const { return m_closeAfter; }
    // The body read so far went past kMaxBodyOnWire (the rest was not read).
    bool BodyTooLarge() const { return m_bodyTooLarge; }
    // The head went past kMaxHead or its deadline.
    bool HeadRefused() const { return m_headRefused; }

    // [server thread; no lock] The connection the calling server thread serves; null
    // outside a request.
    static CConnectionStream* Current();

    // httplib::Stream
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return m_socket; }

private:
    bool Fill();
    bool Readable(std::chrono::milliseconds wait) const;

    int m_socket;
    WebLimits::Clock::time_point m_deadline; // reads of the head end here
    bool m_inHead = true;
    std::size_t m_headBytes = 0;
    std::size_t m_bodyBytes = 0;
    bool m_trusted = false;
    bool m_closeAfter = false;
    bool m_bodyTooLarge = false;
    bool m_headRefused = false;
    char m_buffer[4096];
    std::size_t m_start = 0; // unread bytes of m_buffer: [m_start, m_end)
    std::size_t m_end = 0;
};

// The server's library with the bounds above: each accepted connection runs on a worker
// of its own, its requests read through a CConnectionStream.
class CHttpServer : public httplib::Server
{
public:
    CHttpServer();
    // [host thread; no lock] Widens the listening socket's queue after the bind (the
    // library's own is a few connections long).
    void WidenBacklog();
    // [host thread; no lock] The socket the server listens on, -1 before the bind.
    int ListeningSocket() const { return svr_sock_; }

private:
    bool process_and_close_socket(socket_t sock) override;
};

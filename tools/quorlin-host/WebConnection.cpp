// The bounded connections of `quorlin-host serve`; see WebConnection.h.
#include "tools/quorlin-host/WebConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using WebLimits::Clock;

namespace
{
thread_local CConnectionStream* t_current = nullptr;
// When the listening thread accepted the connection that this worker is about to serve.
thread_local Clock::time_point t_acceptedAt;

bool Poll(int socket, short events, std::chrono::milliseconds wait)
{
    pollfd p = {};
    p.fd = socket;
    p.events = events;
    const int ms = static_cast<int>(std::max<long long>(0, wait.count()));
    int n = 0;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// The address of either end of `socket` (`name`: getpeername or getsockname).
void Address(int socket, int (*name)(int, sockaddr*, socklen_t*), std::string& ip, int& port)
{
    sockaddr_storage addr = {};
    socklen_t length = sizeof addr;
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (name(socket, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return;
    if (addr.ss_family == AF_INET)
    {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    }
    else if (addr.ss_family == AF_INET6)
    {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

// The library's task queue with the time each connection was accepted handed to its worker.
class CConnectionQueue : public httplib::TaskQueue
{
public:
    explicit CConnectionQueue(std::size_t workers) : m_pool(workers) {}
    void enqueue(std::function<void()> fn) override
    {
        const Clock::time_point accepted = Clock::now();
        m_pool.enqueue(
            [fn = std::move(fn), accepted]
            {
                t_acceptedAt = accepted;
                fn();
            });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
};

// Sets the calling thread's current connection for the length of one request.
class CCurrent
{
public:
    explicit CCurrent(CConnectionStream& c) { t_current = &c; }
    ~CCurrent() { t_current = nullptr; }
    CCurrent(const CCurrent&) = delete;
    CCurrent& operator=(const CCurrent&) = delete;
};
} // namespace

// ---------------------------------------------------------------------------------------
// CConnectionStream

CConnectionStream::CConnectionStream(int socket, Clock::time_point acceptedAt)
    : m_socket(socket), m_deadline(acceptedAt + WebLimits::kTokenWait)
{
}

CConnectionStream* CConnectionStream::Current()
{
    return t_current;
}

bool CConnectionStream::Readable(std::chrono::milliseconds wait) const
{
    return m_start < m_end || Poll(m_socket, POLLIN, wait);
}

bool CConnectionStream::WaitForRequest(std::chrono::milliseconds idle,
                                       const std::function<bool()>& stopping)
{
    // In slices, so that a server that stops does not wait for its idle connections.
    const Clock::time_point end = Clock::now() + idle;
    const std::chrono::milliseconds slice(200);
    while (!stopping())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        if (Readable(std::min(left, slice)))
            return true;
    }
    return false;
}

void CConnectionStream::BeginRequest(Clock::time_point headDeadline)
{
    m_deadline = headDeadline;
    m_inHead = true;
    m_headBytes = 0;
    m_bodyBytes = 0;
}

void CConnectionStream::HeadRead()
{
    m_inHead = false;
}

bool CConnectionStream::Fill()
{
    std::chrono::milliseconds wait = WebLimits::kIoWait;
    if (m_inHead)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        if (left.count() <= 0)
        {
            m_headRefused = true;
            return false;
        }
        wait = std::min(wait, left);
    }
    if (!Poll(m_socket, POLLIN, wait))
    {
        m_headRefused = m_headRefused || m_inHead;
        return false;
    }
    ssize_t n = 0;
    do
        n = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    m_start = 0;
    m_end = static_cast<std::size_t>(n);
    return true;
}

bool CConnectionStream::is_readable() const
{
    return Readable(WebLimits::kIoWait);
}

bool CConnectionStream::is_writable() const
{
    return Poll(m_socket, POLLOUT, WebLimits::kIoWait);
}

ssize_t CConnectionStream::read(char* ptr, size_t size)
{
    if (m_start == m_end && !Fill())
        return -1;
    // What a request may take: its head, then its body as sent.
    std::size_t& taken = m_inHead ? m_headBytes : m_bodyBytes;
    const std::size_t bound = m_inHead ? WebLimits::kMaxHead : WebLimits::kMaxBodyOnWire;
    if (taken >= bound)
    {
        (m_inHead ? m_headRefused : m_bodyTooLarge) = true;
        return -1;
    }
    const std::size_t n = std::min({size, m_end - m_start, bound - taken});
    std::memcpy(ptr, m_buffer + m_start, n);
    m_start += n;
    taken += n;
    return static_cast<ssize_t>(n);
}

ssize_t CConnectionStream::write(const char* ptr, size_t size)
{
    if (!Poll(m_socket, POLLOUT, WebLimits::kIoWait))
        return -1;
    ssize_t n = 0;
    do
        n = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
}

void CConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    Address(m_socket, ::getpeername, ip, port);
}

void CConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    Address(m_socket, ::getsockname, ip, port);
}

// ---------------------------------------------------------------------------------------
// CHttpServer

CHttpServer::CHttpServer()
{
    new_task_queue = [] { return new CConnectionQueue(WebLimits::kWorkers); };
    // One listener a port: no SO_REUSEPORT, so a second server on a taken port fails to
    // bind instead of sharing the requests (and the token) with the first. SO_REUSEADDR
    // only lets a restarted host take its port back while old connections time out; on
    // this system it never lets two sockets listen on one port.
    set_socket_options(
        [](socket_t sock)
        {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    // An answer's headers and body go out as separate writes: without this the body waits
    // for the client's delayed acknowledgement of the headers (some 40 ms a request).
    set_tcp_nodelay(true);
    set_keep_alive_max_count(WebLimits::kKeepAliveRequests);
    set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(WebLimits::kKeepAliveIdle).count());
}

void CHttpServer::WidenBacklog()
{
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET)
        ::listen(sock, WebLimits::kBacklog);
}

bool CHttpServer::process_and_close_socket(socket_t sock)
{
    CConnectionStream stream(sock, t_acceptedAt);
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool ok = stream.WaitForRequest(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        WebLimits::kTokenWait - (Clock::now() - t_acceptedAt)),
                                    stopping);
    for (std::size_t served = 0; ok && served < WebLimits::kKeepAliveRequests; ++served)
    {
        if (served > 0)
        {
            if (!stream.WaitForRequest(WebLimits::kKeepAliveIdle, stopping))
                break;
            stream.BeginRequest(Clock::now() + WebLimits::kHeadWait);
        }
        bool closed = false;
        const bool last = served + 1 == WebLimits::kKeepAliveRequests;
        {
            CCurrent current(stream);
            ok = process_request(stream, last, closed,
                                 [&stream](httplib::Request&) { stream.HeadRead(); });
        }
        ok = ok && !closed && stream.Trusted() && !stream.ClosesAfterAnswer() &&
             !stream.BodyTooLarge() && !stream.HeadRefused();
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

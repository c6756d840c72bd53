#include "scripted_http_server.h"

#include "loopback.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace rubricon::test {

namespace {

std::string StatusLine(int status)
{
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
}

std::string HeaderLines(const HeaderList& headers)
{
    std::string lines;
    for (const auto& [name, value] : headers) {
        lines += name + ": " + value + "\r\n";
    }
    return lines;
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has hung up into an error here, where SIGPIPE would end
        // the test program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ScriptedReply Reply(int status, const std::string& body, const HeaderList& headers)
{
    // The length counts bytes: a body of "ciao" announces 4.
    return {{{StatusLine(status) + HeaderLines(headers) + "Content-Length: " + std::to_string(body.size()) +
              "\r\n\r\n" + body}}};
}

ScriptedReply ChunkedReply(int status, const std::vector<std::string>& chunks, const HeaderList& headers)
{
    char size[32];
    std::string bytes = StatusLine(status) + HeaderLines(headers) + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunks must not be empty: a size of 0 would end the body early.
    for (const auto& chunk : chunks) {
        // Chunk sizes are hexadecimal, so 16 bytes are announced as "10".
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        bytes += size + chunk + "\r\n";
    }
    bytes += "0\r\n\r\n";
    return {{{bytes}}};
}

ScriptedReply RawReply(const std::string& bytes)
{
    // Nothing is added, so a test can send a cut or malformed reply.
    return {{{bytes}}};
}

ScriptedHttpServer::ScriptedHttpServer()
{
    const LoopbackListener listener = ListenOnLoopback(64);
    m_listenFd = listener.fd;
    m_port = listener.port;
    if (::pipe(m_wakeFds) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("scripted server: cannot make its wake-up pipe");
    }
    // Started last, since the loop polls both the listener and the pipe.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    {
        // Setting the flag and shutting the clients under one lock leaves no gap: AcceptLoop has
        // either listed its new client already or will see the flag.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes every client thread blocked in a read.
        for (int fd : m_clientFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Ends the pauses and hangs in WaitOrStop.
    m_stopped.notify_all();
    // Wakes the acceptor, whose poll has no timeout.
    [[maybe_unused]] const auto ignored = ::write(m_wakeFds[1], "x", 1);
    // The acceptor adds to m_clients, so it must be gone before the list is walked.
    m_acceptor.join();
    for (auto& client : m_clients) {
        client.join();
    }
    for (int fd : {m_listenFd, m_wakeFds[0], m_wakeFds[1]}) {
        ::close(fd);
    }
}

std::string ScriptedHttpServer::HostPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void ScriptedHttpServer::Add(ScriptedReply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void ScriptedHttpServer::AnswerWith(std::function<ScriptedReply(const std::string& request)> responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::string> ScriptedHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedHttpServer::Connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool ScriptedHttpServer::WaitOrStop(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    // True when the delay passed in full, false when the server is stopping. The condition also
    // covers spurious wake-ups and a stop that came before the wait.
    return !m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
}

void ScriptedHttpServer::AcceptLoop()
{
    pollfd watched[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    for (;;) {
        // A signal (setuid in a test's child sends one to every thread) only interrupts the wait.
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (watched[1].revents & POLLIN)) {
            break;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Held until the client is listed and its thread started, so the destructor can't miss it
        // in between.
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        ++m_connections;
        m_clientFds.push_back(fd);
        m_clients.emplace_back([this, fd] { Serve(fd); });
    }
}

void ScriptedHttpServer::Serve(int fd)
{
    // Forgotten before it is closed, so the destructor never shuts a reused descriptor.
    const auto finish = [this, fd] {
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_clientFds, fd);
        }
        ::close(fd);
    };
    std::string received;
    char buffer[4096];
    for (;;) {
        // The requests of this client carry no body: the blank line ends each.
        std::size_t end;
        // Searches before it reads, because an earlier recv may already have brought the next
        // request whole.
        while ((end = received.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                finish();
                return;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ScriptedReply reply;
        bool haveReply = false;
        // The 4 bytes of the blank line are kept, so a recorded request ends as it was sent.
        const std::string request = received.substr(0, end + 4);
        std::function<ScriptedReply(const std::string&)> responder;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            // Queued replies go first; the responder answers once the queue is empty.
            if (!m_replies.empty()) {
                reply = std::move(m_replies.front());
                m_replies.pop_front();
                haveReply = true;
            } else if (m_responder) {
                // Copied to be called after the lock is released, so a responder may use Add or
                // Requests without a deadlock.
                responder = m_responder;
            }
        }
        if (responder) {
            reply = responder(request);
            haveReply = true;
        }
        // Removes this request alone; bytes of a following one stay for the next round.
        received.erase(0, end + 4);
        // With no reply and no responder the connection closes unanswered.
        if (!haveReply) {
            break;
        }
        if (reply.hang) {
            // Keeps the connection open and silent until the server stops, or for an hour at most.
            WaitOrStop(std::chrono::hours(1));
            break;
        }
        bool sent = true;
        for (const auto& piece : reply.pieces) {
            // The delay comes before its piece; a stop during it abandons the rest of the reply.
            if (piece.delay.count() > 0 && !WaitOrStop(piece.delay)) {
                sent = false;
                break;
            }
            // Repeating sends a large body without holding it in memory: 1000 bytes with repeat 3
            // put 3000 on the wire.
            for (std::size_t i = 0; sent && i < piece.repeat; ++i) {
                sent = SendAll(fd, piece.bytes);
            }
            if (!sent) {
                break;
            }
        }
        // With keepOpen the loop reads another request on the same connection.
        if (!sent || !reply.keepOpen) {
            break;
        }
    }
    finish();
}

} // namespace rubricon::test

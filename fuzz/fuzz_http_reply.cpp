#include "engine/http/http_get.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every connection on 127.0.0.1 with the current input, then closes.
class ReplyingServer {
public:
    ReplyingServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    void SetReply(std::string reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }

    int Port() const { return m_port; }

private:
    void Serve()
    {
        for (;;) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard lock(m_mutex);
                reply = m_reply;
            }
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_reply;
};

} // namespace

// Whatever a server answers, a fetch ends with its body or FetchError, within its limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon::http;
    static ReplyingServer server;
    server.SetReply(std::string(reinterpret_cast<const char*>(data), size));

    GetLimits limits;
    limits.idle = std::chrono::milliseconds(200);
    limits.whole = std::chrono::milliseconds(1000);
    limits.bodyLimit = 1 << 20;
    // A redirect could name any host; this target talks to 127.0.0.1 only.
    limits.maxRedirects = 0;
    std::size_t received = 0;
    try {
        Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/page", std::nullopt,
            [&](const char*, std::size_t n) { received += n; }, limits);
    } catch (const FetchError&) {
    }
    if (received > limits.bodyLimit)
        __builtin_trap();
    return 0;
}

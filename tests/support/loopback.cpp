#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace rubricon::test {

namespace {

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1 at a port the system picks.
LoopbackListener Bind()
{
    LoopbackListener bound;
    bound.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose; getsockname then overwrites address with the port it chose.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (bound.fd < 0 || ::bind(bound.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(bound.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (bound.fd >= 0) {
            ::close(bound.fd);
        }
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    bound.port = ntohs(address.sin_port);
    return bound;
}

} // namespace

LoopbackListener ListenOnLoopback(int backlog)
{
    const LoopbackListener listener = Bind();
    if (::listen(listener.fd, backlog) != 0) {
        ::close(listener.fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return listener;
}

int FreeLoopbackPort()
{
    const LoopbackListener bound = Bind();
    ::close(bound.fd);
    return bound.port;
}

int ConnectToLoopback(int port, bool wait)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (fd < 0) {
        return -1;
    }
    // A non-blocking connect normally reports failure with EINPROGRESS while it goes on, so
    // without wait the result is ignored and the descriptor returned.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && wait) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace rubricon::test

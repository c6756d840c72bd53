#pragma once

// Sockets on 127.0.0.1, the only address the tests ever use.
namespace rubricon::test {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// A listening socket on 127.0.0.1 at a port the system picks; throws when there is none.
LoopbackListener ListenOnLoopback(int backlog);

// A port on 127.0.0.1 that was free a moment ago, with nothing listening on it.
int FreeLoopbackPort();

// A socket connected to 127.0.0.1:port, or -1 when the connection is refused.
// Without waiting, the connection is only started.
int ConnectToLoopback(int port, bool wait = true);

} // namespace rubricon::test

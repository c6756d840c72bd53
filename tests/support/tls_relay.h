#pragma once

#include "piped_program.h"
#include "test_authority.h"

#include <memory>
#include <string>
#include <vector>

namespace rubricon::test {

// TLS on 127.0.0.1 in front of a plain server (tls_relay.py, run by
// Python): the backend sees the decrypted bytes as the client sent them.
class TlsRelay {
public:
    TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder, bool tls1Only = false);

    // A relay that takes each connection as a proxy's tunnel: it grants the
    // CONNECT request, whatever host it names, and speaks TLS after it. Used
    // as the client's proxy, it stands for a server that answers for any host.
    static TlsRelay AtTunnelEnd(const ServerCertificate& certificate, int backendPort, const std::string& folder);

    int Port() const { return m_port; }
    // "https://localhost:PORT": the name that the test certificates carry.
    std::string Address() const;

private:
    TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder,
             const std::vector<std::string>& options);

    std::unique_ptr<PipedProgram> m_program;
    int m_port = 0;
};

} // namespace rubricon::test

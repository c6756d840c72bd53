#pragma once

#include "piped_program.h"
#include "test_authority.h"

#include <memory>
#include <string>

namespace rubricon::test {

// TLS on 127.0.0.1 in front of a plain server (tls_relay.py, run by
// Python): the backend sees the decrypted bytes as the client sent them.
class TlsRelay {
public:
    TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder, bool tls1Only = false);

    int Port() const { return m_port; }
    // "https://localhost:PORT": the name that the test certificates carry.
    std::string Address() const;

private:
    std::unique_ptr<PipedProgram> m_program;
    int m_port = 0;
};

} // namespace rubricon::test

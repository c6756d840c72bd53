#include "tls_relay.h"

#include <stdexcept>

namespace rubricon::test {

TlsRelay::TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder, bool tls1Only)
{
    std::vector<std::string> arguments {RUBRICON_TLS_RELAY_SCRIPT, "--cert",    certificate.certificate,    "--key",
                                        certificate.key,           "--backend", std::to_string(backendPort)};
    if (tls1Only) {
        arguments.push_back("--tls1-only");
    }
    m_program = std::make_unique<PipedProgram>("/usr/bin/python3", arguments, std::vector<std::string> {}, folder);
    // It names its port once it listens.
    const auto line = m_program->ReadLine();
    if (!line) {
        throw std::runtime_error("the TLS relay did not start: " + m_program->Errors());
    }
    m_port = std::stoi(*line);
}

std::string TlsRelay::Address() const
{
    return "https://localhost:" + std::to_string(m_port);
}

} // namespace rubricon::test

/*
 * Runs the relay script as a child process and learns from its first output line which port it
 * took. The public constructor and AtTunnelEnd both end in the private constructor, and differ
 * only in the options they hand to the script.
 */
#include "tls_relay.h"

#include <stdexcept>

namespace rubricon::test {

TlsRelay::TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder, bool tls1Only)
    : TlsRelay(certificate, backendPort, folder,
               tls1Only ? std::vector<std::string> {"--tls1-only"} : std::vector<std::string> {})
{
}

TlsRelay TlsRelay::AtTunnelEnd(const ServerCertificate& certificate, int backendPort, const std::string& folder)
{
    return TlsRelay(certificate, backendPort, folder, std::vector<std::string> {"--tunnel-end"});
}

TlsRelay::TlsRelay(const ServerCertificate& certificate, int backendPort, const std::string& folder,
                   const std::vector<std::string>& options)
{
    std::vector<std::string> arguments {RUBRICON_TLS_RELAY_SCRIPT, "--cert",    certificate.certificate,    "--key",
                                        certificate.key,           "--backend", std::to_string(backendPort)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    m_program = std::make_unique<PipedProgram>("/usr/bin/python3", arguments, std::vector<std::string> {}, folder);
    // It names its port once it listens.
    const auto line = m_program->ReadLine();
    // Without a line there is no port to connect to, so the script's error output becomes the
    // exception's text.
    if (!line) {
        throw std::runtime_error("the TLS relay did not start: " + m_program->Errors());
    }
    // Since the port is known only after the script listens, a client may connect as soon as the
    // constructor returns.
    m_port = std::stoi(*line);
}

std::string TlsRelay::Address() const
{
    return "https://localhost:" + std::to_string(m_port);
}

} // namespace rubricon::test

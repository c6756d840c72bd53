/*
 * Builds a working directory service in the constructor, in an order that matters. The program
 * first runs to its end as an importer, filling a database in the temporary folder, and then
 * starts again as a server on that same file. The constructor returns only once the port accepts a
 * connection, so callers can use HostPort() at once.
 */
#include "call_directory.h"

#include "loopback.h"
#include "run_program.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace rubricon::test {

CallDirectory::CallDirectory(const std::string& program, const std::string& entries)
{
    const std::string database = m_folder.File("elenco.sqlite");
    const std::vector<std::string> environment {"PATH=/usr/bin:/bin"};
    const ProgramOutcome import =
        RunProgram(program, {"import", entries, "--db", database}, environment, m_folder.Path());
    if (import.status != 0) {
        throw std::runtime_error("import failed: " + import.err);
    }
    const int port = FreeLoopbackPort();
    m_hostPort = "127.0.0.1:" + std::to_string(port);
    m_service = std::make_unique<PipedProgram>(
        program, std::vector<std::string> {"serve", "--listen", m_hostPort, "--db", database}, environment,
        m_folder.Path());
    // Ready once it takes connections.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline is checked only after a failed connection, so at least one try is made. A throw
    // here still destroys m_service and then m_folder, in reverse order of declaration.
    for (;;) {
        const int fd = ConnectToLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (std::chrono::steady_clock::now() > until) {
            throw std::runtime_error("rubricon-directory did not start: " + m_service->Errors());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace rubricon::test

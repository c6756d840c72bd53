#pragma once

#include "piped_program.h"
#include "scoped_temp_folder.h"

#include <memory>
#include <string>

namespace rubricon::test {

// A real rubricon-directory on 127.0.0.1 serving a small directory imported
// from a fixture file, standing in for the reverse-lookup site as well.
class CallDirectory {
public:
    CallDirectory(const std::string& program, const std::string& entries);

    // "127.0.0.1:PORT", as the host settings take it.
    const std::string& HostPort() const { return m_hostPort; }

private:
    ScopedTempFolder m_folder {false};
    std::string m_hostPort;
    std::unique_ptr<PipedProgram> m_service;
};

} // namespace rubricon::test

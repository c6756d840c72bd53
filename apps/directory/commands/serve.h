#pragma once

#include <CLI/CLI.hpp>

#include <ostream>

namespace rubricon::directory {

// Adds serve: answers Rubricon's lookups over HTTP/1.1 until SIGINT or SIGTERM,
// saying on out where it listens.
void AddServe(CLI::App& program, std::ostream& out);

} // namespace rubricon::directory

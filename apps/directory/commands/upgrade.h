#pragma once

#include <CLI/CLI.hpp>

#include <ostream>

namespace rubricon::directory {

// Adds upgrade: brings an SQLite file of an earlier version to the current one; says so on out.
void AddUpgrade(CLI::App& program, std::ostream& out);

} // namespace rubricon::directory

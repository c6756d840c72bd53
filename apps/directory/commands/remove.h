#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// Adds remove: deletes the entry with a number at once and wholly; says so on out.
void AddRemove(CLI::App& program, const std::vector<std::string>& args, std::ostream& out);

} // namespace rubricon::directory

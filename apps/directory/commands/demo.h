#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// Adds demo: makes the demonstration database of invented entries; says so on out.
void AddDemo(CLI::App& program, const std::vector<std::string>& args, std::ostream& out);

} // namespace rubricon::directory

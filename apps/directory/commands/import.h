#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// Adds import: the entries of a CSV file into the database, all or none; says on out how many.
void AddImport(CLI::App& program, const std::vector<std::string>& args, std::ostream& out);

} // namespace rubricon::directory

#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// Removed from every search, and its text overwritten in the file too.
inline constexpr int kErasedAndOverwritten = 0;
// Removed from every search; a read still open keeps its text in the file.
inline constexpr int kOverwritePending = 3;

// Adds remove: deletes the entry with a number from every search at once, and
// its text from the file as soon as no read holds it; says which of the two
// happened on out and in status.
void AddRemove(CLI::App& program, const std::vector<std::string>& args, std::ostream& out, int& status);

// Adds overwrite: overwrites in the file what earlier removals left while a
// read held it; status says whether that is done.
void AddOverwrite(CLI::App& program, const std::vector<std::string>& args, std::ostream& out, int& status);

} // namespace rubricon::directory

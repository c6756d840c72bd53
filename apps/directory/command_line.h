#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// Runs `rubricon-directory` with args (without the program name); returns
// the exit status: 0 done, 1 failed, 2 bad arguments.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// $XDG_DATA_HOME/rubricon/directory.sqlite, else ~/.local/share/rubricon/directory.sqlite.
std::string DefaultDatabasePath();

} // namespace rubricon::directory

#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace rubricon::lookup {

// A command and the values that follow its name, as the fields of the window that it fills.
struct CommandShape {
    const char* name;
    Command command;
    const char* description;
    std::vector<const char*> valueNames;
    // The fewest values it takes; the rest of valueNames may be left out from the front.
    std::size_t fewest;
};

// Adds the command to program. Its callback runs firstCheck on the values as given, checks how
// many there are and fills request with the command and its values in Windows-1252.
void AddCommand(CLI::App& program, LookupRequest& request, const CommandShape& shape,
                const std::function<void(const std::vector<std::string>&)>& firstCheck = {});

// The text in Windows-1252; what names it in the UsageError when Windows-1252 cannot hold it.
std::string ToWindows1252(const std::string& text, const std::string& what);

} // namespace rubricon::lookup

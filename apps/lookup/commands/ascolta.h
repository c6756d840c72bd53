#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds ascolta: follows a router's call monitor and tells who is calling.
void AddAscolta(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

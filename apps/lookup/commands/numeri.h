#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds numeri: a whole number a line from standard input, a result a line.
void AddNumeri(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

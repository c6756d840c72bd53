#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds agi: caller ID for Asterisk, from its dial plan.
void AddAgi(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

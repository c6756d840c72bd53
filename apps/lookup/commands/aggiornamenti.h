#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds aggiornamenti: whether a newer version is out.
void AddAggiornamenti(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

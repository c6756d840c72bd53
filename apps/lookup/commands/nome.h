#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds nome: the search by surname (or company name), first name and place.
void AddNome(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

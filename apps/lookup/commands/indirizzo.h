#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

namespace rubricon::lookup {

// Adds indirizzo: the search by street, house number and place.
void AddIndirizzo(CLI::App& program, LookupRequest& request);

} // namespace rubricon::lookup

#pragma once

#include "lookup/command_line.h"

#include <CLI/CLI.hpp>

#include <string>

namespace rubricon::lookup {

// Adds numero: the reverse lookup of a prefix and a number, or of a whole number.
void AddNumero(CLI::App& program, LookupRequest& request);

// Digits with the blanks and signs that numbers are written with.
bool LooksLikeNumber(const std::string& text);

} // namespace rubricon::lookup

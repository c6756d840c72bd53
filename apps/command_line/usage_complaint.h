#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace rubricon {

// check, refusing a value in the program's own words: complaint(value) in place of CLI11's English.
CLI::Validator Refusing(CLI::Validator check, std::function<std::string(const std::string& value)> complaint);

// The parser's complaint about command in the programs' words: the sentence of the check
// that refused a value (see Refusing), "manca VALORE" for a missing operand (its description
// says what it is), "manca il valore di --opzione" and "opzione ripetuta: --opzione".
std::string UsageComplaint(const CLI::App& command, const CLI::ParseError& error);

} // namespace rubricon

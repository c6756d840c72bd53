#pragma once

#include <string>
#include <string_view>

// What an entry may hold for the reverse-lookup page to give it back to the
// program's reader as it is: the page writes it, the import refuses the rest.
namespace rubricon::directory {

// The characters of a name or town (UTF-8) that the reverse page cannot give
// back to the program's reader as they are, each once, in UTF-8; empty when it
// carries them all. They are "<", which the page must escape and the reader
// does not unescape, the line ends and Ctrl-Z, which the reader drops or stops
// at, and any character Windows-1252 lacks.
std::string ReversePageCannotCarry(std::string_view text);

// The same for a street or a house number, where a comma is lost too: the
// reader ends the street at the address's first comma.
std::string ReversePageStreetCannotCarry(std::string_view text);

} // namespace rubricon::directory

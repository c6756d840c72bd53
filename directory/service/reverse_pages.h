#pragma once

#include "directory/store/directory_store.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The pages that stand in for the reverse-lookup site, in Windows-1252.
namespace rubricon::directory {

// The result page for a number: the holder first, in the layout the
// program's reverse-lookup reader cuts, or "Non ci sono risultati".
std::string InversePage(const std::optional<Entry>& entry);

// The page the result's map link opens; parameters as InversePage writes
// them (ind, cap, loc), decoded, Windows-1252.
std::string MapPage(const std::map<std::string, std::string>& parameters);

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

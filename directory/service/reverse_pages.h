#pragma once

#include "directory/store/directory_store.h"

#include <map>
#include <optional>
#include <string>

// The pages that stand in for the reverse-lookup site, in Windows-1252.
namespace rubricon::directory {

// The result page for a number: the holder first, in the layout the
// program's reverse-lookup reader cuts, or "Non ci sono risultati".
std::string InversePage(const std::optional<Entry>& entry);

// The page the result's map link opens; parameters as InversePage writes
// them (ind, cap, loc), decoded, Windows-1252.
std::string MapPage(const std::map<std::string, std::string>& parameters);

} // namespace rubricon::directory

#pragma once

#include "directory/store/directory_store.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The service's web pages and those that stand in for the reverse-lookup site, in Windows-1252.
namespace rubricon::directory {

// The result page for a number: the holder first, in the layout the
// program's reverse-lookup reader cuts, or "Non ci sono risultati".
std::string InversePage(const std::optional<Entry>& entry);

// The page the result's map link opens; parameters as InversePage writes
// them (ind, cap, loc), decoded, Windows-1252.
std::string MapPage(const std::map<std::string, std::string>& parameters);

// The service's home page: what it is, how many entries it holds, where to
// get the program and how to support it.
std::string HomePage(std::int64_t entries);

// A small page that says where to get the program.
std::string DownloadsPage(const std::string& latestVersion);

// The page the program's donation link opens.
std::string DonationsPage();

} // namespace rubricon::directory

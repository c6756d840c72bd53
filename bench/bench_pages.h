#pragma once

#include <cstddef>
#include <string>

// Inputs for the readers' benchmarks, built here so nothing is downloaded.
namespace rubricon::bench {

// A reverse-lookup page of at least size bytes in the site's layout, CR LF
// line ends: filler first and the one result last, so that every marker
// search runs over the whole page.
std::string ReversePage(std::size_t size);

// A directory reply of count records, each followed by "~~~~" and a line end.
std::string DirectoryReply(std::size_t count);

void WriteFile(const std::string& path, const std::string& bytes);

} // namespace rubricon::bench

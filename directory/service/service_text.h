#pragma once

#include "directory/store/directory_store.h"

#include <cstddef>
#include <string>
#include <string_view>

// The texts the service sends, in Windows-1252 like everything the program reads.
namespace rubricon::directory {

// UTF-8 to Windows-1252; a character that Windows-1252 lacks becomes "?".
std::string ToCp1252(std::string_view utf8);

// One record as it reads on a line of the result list, UTF-8:
// "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567".
std::string RecordText(const Entry& entry);

// The whole directory reply: records joined by "~~~~", "NORES" when there is
// none, and a last record saying so when the limit cut the list.
std::string DirectoryReply(const SearchResult& result, std::size_t limit);

} // namespace rubricon::directory

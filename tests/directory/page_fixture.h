#pragma once

#include "directory/store/directory_store.h"

#include <string>
#include <vector>

namespace rubricon::directory::test {

// Entries that the public pages must show as text, never as markup: tags, quotes and a
// javascript: address in a name and a street, and a name holding every printable Windows-1252 byte.
std::vector<Entry> HostileEntries();

// Accents, an apostrophe, a comma and a semicolon in every text a card carries.
Entry CardEntry();

// More Bianchi in Torino than one page may show.
std::vector<Entry> CrowdEntries();

// Adds all of the above to the SQLite file at path.
void AddPageEntries(const std::string& path);

} // namespace rubricon::directory::test

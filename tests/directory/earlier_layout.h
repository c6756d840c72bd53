#pragma once

#include "directory/store/directory_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rubricon::directory::test {

// One row of a directory file made before entries were stored in reply
// order: the entry and every column that layout derived from it.
struct EarlierRow {
    Entry entry;
    std::string phone;
    std::int64_t houseValue = 0;
    std::string sortKey;
    // The index columns: surname, given name, street, place words.
    std::string words[4];
};

// Stored in arrival order, names out of order: two Rossi Mario of the same
// name (the first refused reverse search), accents and an apostrophe.
std::vector<EarlierRow> EarlierRows();

// Writes a file of that layout (user_version 1) with the SQLite C API, ids in the order of rows.
void WriteEarlierLayoutFile(const std::string& path, const std::vector<EarlierRow>& rows);

// Writes the first PostgreSQL layout (a tsvector of the words, ids in arrival order) into the empty database at uri.
void WriteEarlierPostgresLayout(const std::string& uri, const std::vector<EarlierRow>& rows);

// Checks the replies of a directory that holds EarlierRows(): order, bytes, house numbers and consent.
void ExpectRepliesOfEarlierRows(DirectoryStore& store);

} // namespace rubricon::directory::test

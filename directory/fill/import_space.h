#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rubricon::directory {

// A folder without the room that an import may take in it.
struct SpaceShortage {
    std::string folder;
    // SQLite's folder for temporary files rather than the database's own.
    bool temporary = false;
    std::uintmax_t needed = 0;
    std::uintmax_t available = 0;
};

// Whether importing csvBytes of CSV into the SQLite file at databasePath, which may not exist
// yet, can run out of disk: the file and its write-ahead log grow in the database's folder,
// and the sorting and compacting go to the folder SQLite keeps its temporary files in. Known
// before the first entry goes in, a shortage refuses the import at once instead of hours in.
std::optional<SpaceShortage> SqliteImportShortage(const std::string& databasePath, std::uintmax_t csvBytes);

// A size as people read it, in Italian: "850 MB", "12,4 GB".
std::string SizeText(std::uintmax_t bytes);

} // namespace rubricon::directory

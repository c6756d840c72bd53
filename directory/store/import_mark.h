#pragma once

#include <string>

namespace rubricon::directory {

// A file beside an SQLite database, "FILE-import", that a batch of writes
// (an import, a demo) holds locked while it runs: another writer kept waiting
// can then say that an import is running rather than that the file is locked.
// The lock goes with the process, so a killed import leaves no false mark.
class ImportMark {
public:
    explicit ImportMark(const std::string& databasePath);
    ImportMark(const ImportMark&) = delete;
    ImportMark& operator=(const ImportMark&) = delete;
    ~ImportMark();

    // Whether some process holds the mark of the database at databasePath.
    static bool Held(const std::string& databasePath);

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace rubricon::directory

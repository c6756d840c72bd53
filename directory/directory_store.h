#pragma once

#include "directory/sqlite_db.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rubricon::directory {

// One subscriber's entry; all texts UTF-8.
struct Entry {
    std::string surname; // or the business name
    std::string givenName;
    std::string street;
    std::string houseNumber;
    std::string cap;
    std::string town;
    std::string province; // two-letter code
    std::string region;
    std::string prefix;
    std::string number;
    bool reverseConsent = false;
};

// Typed texts, UTF-8. A place is a town, a region or a province code.
struct NameQuery {
    std::string surname;
    std::string givenName;
    std::string place;
};

struct AddressQuery {
    std::string place;
    std::string street;
    // 0 matches every house number of the street.
    std::int64_t houseNumber = 0;
};

struct SearchResult {
    std::vector<Entry> entries;
    // More entries matched than the limit let through.
    bool cut = false;
};

// The digits of a telephone number as typed ("06 1234567" gives "061234567").
std::string PhoneDigits(std::string_view text);

// The directory on SQLite: entries plus an FTS5 index of their words.
class DirectoryStore {
public:
    // existing: the file must hold a directory; create: made (with its tables) when missing.
    DirectoryStore(const std::string& path, SqliteDb::Mode mode);
    ~DirectoryStore();

    SearchResult FindByName(const NameQuery& query, std::size_t limit);
    SearchResult FindByAddress(const AddressQuery& query, std::size_t limit);
    // Only entries whose subscriber agreed to be found by number.
    std::optional<Entry> FindConsentingByPhone(std::string_view phoneText);

    // Adds entry, replacing any entry with the same number; returns true when it replaced one.
    bool Put(const Entry& entry);
    // Deletes the entry with that number, its index words included; false when there is none.
    bool Remove(std::string_view phoneText);
    std::int64_t Count();

    // From here on this connection only reads: any statement that would write
    // fails, whatever a bug elsewhere may ask of it.
    void RefuseWrites();

    SqliteDb& Db() { return m_db; }

private:
    struct WriteStatements;

    SearchResult Find(const std::string& match, std::int64_t houseNumber, std::size_t limit,
                      const std::vector<std::string>& streetKinds);
    void DeleteById(std::int64_t id);
    WriteStatements& Writes();

    SqliteDb m_db;
    // Prepared once, so that a large import does not prepare per entry.
    std::unique_ptr<WriteStatements> m_writes;
};

} // namespace rubricon::directory

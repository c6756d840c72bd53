#pragma once

#include "directory/store/directory_store.h"
#include "directory/store/sqlite_db.h"

#include <map>
#include <memory>

namespace rubricon::directory {

struct SearchTerms;

// user_version of a directory file; 2: entry ids follow the order replies list entries in.
inline constexpr std::int64_t kSqliteSchemaVersion = 2;

// The directory in a SQLite file: entries plus an FTS5 index of their words.
class SqliteStore : public DirectoryStore {
public:
    // existing: the file must hold a directory; create: made (with its tables) when missing.
    SqliteStore(const std::string& path, SqliteDb::Mode mode);
    ~SqliteStore() override;

    SearchResult FindByName(const NameQuery& query, std::size_t limit) override;
    SearchResult FindByAddress(const AddressQuery& query, std::size_t limit) override;
    std::optional<Entry> FindConsentingByPhone(std::string_view phoneText) override;
    bool Put(const Entry& entry) override;
    bool Remove(std::string_view phoneText) override;
    std::int64_t Count() override;
    std::unique_ptr<WriteBatch> BeginWrites() override;
    void RefuseWrites() override;

    SqliteDb& Db() { return m_db; }

private:
    struct WriteStatements;
    class Batch;

    SearchResult Find(const std::string& match, const SearchTerms& terms, std::size_t limit);
    Statement& FindStatement(std::size_t streetKinds);
    void DeleteById(std::int64_t id);
    // The id that puts an entry with sortKey after every entry with a key up to
    // its own and before the rest; when no id is left there, renumbers every
    // entry, at once or, inside a batch, when the batch commits.
    std::int64_t PlaceFor(const std::string& sortKey);
    void Renumber();
    WriteStatements& Writes();

    SqliteDb m_db;
    // One search statement per number of street-kind words, prepared on first use.
    std::map<std::size_t, std::unique_ptr<Statement>> m_finds;
    // Prepared once, so that a large import does not prepare per entry.
    std::unique_ptr<WriteStatements> m_writes;
    Batch* m_batch = nullptr;
};

} // namespace rubricon::directory

#pragma once

#include "directory/store/directory_store.h"
#include "directory/store/sqlite_db.h"

#include <memory>

namespace rubricon::directory {

struct SearchTerms;

// user_version of a directory file; 2: entry ids follow the order replies list entries in;
// 3: words indexed under each place word, the file in write-ahead-log mode.
inline constexpr std::int64_t kSqliteSchemaVersion = 3;

// The directory in a SQLite file: entries plus an index of their words by place.
class SqliteStore : public DirectoryStore {
public:
    // existing: the file must hold a directory; create: made (with its tables) when missing.
    SqliteStore(const std::string& path, SqliteDb::Mode mode);
    ~SqliteStore() override;

    SearchResult FindByName(const NameQuery& query, std::size_t limit) override;
    SearchResult FindByAddress(const AddressQuery& query, std::size_t limit) override;
    std::optional<Entry> FindConsentingByPhone(std::string_view phoneText) override;
    bool Put(const Entry& entry) override;
    std::optional<Removal> Remove(std::string_view phoneText) override;
    bool FinishOverwrites(std::chrono::steady_clock::time_point until) override;
    std::int64_t Count() override;
    void MarkAsDemo() override;
    bool IsDemo() override;
    std::unique_ptr<WriteBatch> BeginWrites() override;
    void RefuseWrites() override;

private:
    struct WriteStatements;
    class Batch;

    struct FindStatements;

    SearchResult Find(const SearchTerms& terms, std::size_t limit);
    FindStatements& Finds();
    // The entry it deleted, if any.
    std::optional<Entry> DeleteById(std::int64_t id);
    // The id that puts an entry with sortKey after every entry with a key up to
    // its own and before the rest; when no id is left there, renumbers every
    // entry, at once or, inside a batch, when the batch commits.
    std::int64_t PlaceFor(const std::string& sortKey);
    void Renumber();
    // Inside a batch: later entries append, the commit renumbers and indexes.
    void AppendFromHere();
    // Writes the entries a batch staged into the file, in order, and indexes them.
    void LoadStaged();
    // Fills the empty word index from every entry.
    void IndexAllWords();
    // Empties the write-ahead log once its pages are in the file.
    // Empties the log into the file, which overwrites what removals left in
    // it; false when a read of an older state held it until `until`.
    bool ShrinkLog(std::chrono::steady_clock::time_point until);
    WriteStatements& Writes();

    SqliteDb m_db;
    // Prepared on first use.
    std::unique_ptr<FindStatements> m_finds;
    // Prepared once, so that a large import does not prepare per entry.
    std::unique_ptr<WriteStatements> m_writes;
    Batch* m_batch = nullptr;
};

} // namespace rubricon::directory

#pragma once

#include "directory/store/directory_store.h"
#include "directory/store/sqlite_db.h"

#include <memory>
#include <vector>

namespace rubricon::directory {

struct SearchTerms;

// user_version of a directory file; 2: entry ids follow the order replies list entries in;
// 3: words indexed under each place word, the file in write-ahead-log mode;
// 4: chunks of ids under key words of each town, province and region, an entry's words kept beside it.
inline constexpr std::int64_t kSqliteSchemaVersion = 4;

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
    class Reader;

    SearchResult Find(const SearchTerms& terms, std::size_t limit);
    // The place's id, added with the words that resolve to it when new.
    std::int64_t PlaceId(char kind, const std::string& name);
    // The ids of the entry's town, province and region.
    std::vector<std::int64_t> PlaceIds(const Entry& entry);
    void AddToPostings(std::int64_t place, const std::string& word, std::int64_t id);
    void RemoveFromPostings(std::int64_t place, const std::string& word, std::int64_t id);
    // Writes ids, ascending, as one chunk of place's ids under word.
    void WriteChunk(std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids);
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

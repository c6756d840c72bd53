#pragma once

#include "directory/store/directory_store.h"
#include "directory/store/pg_pool.h"

#include <map>
#include <vector>

namespace rubricon::directory {

struct SearchTerms;
struct PlaceName;

// The layout of a PostgreSQL directory (directory_schema.version); 1 found
// words through a GIN index of a tsvector; 2 keeps chunks of ids under key
// words of each town, province and region, ids in reply order.
inline constexpr int kPostgresSchemaVersion = 2;

// The directory in a PostgreSQL database, through libpq, in the same layout
// as the SQLite store's. Searches on a read-only replica work; writes need the
// primary, and take turns: each holds the directory's writer lock until it commits.
class PostgresStore : public DirectoryStore {
public:
    // uri: a postgresql:// connection URI. Throws StoreError when the server
    // cannot be reached, holds no directory or one of an earlier layout, or
    // refuses the writes mode asks for.
    PostgresStore(const std::string& uri, StoreMode mode);
    ~PostgresStore() override;

    SearchResult FindByName(const NameQuery& query, std::size_t limit) override;
    SearchResult FindByAddress(const AddressQuery& query, std::size_t limit) override;
    std::optional<Entry> FindConsentingByPhone(std::string_view phoneText) override;
    // Inside a batch begun on an empty directory, entries wait in a staging
    // table and the commit indexes them all at once; such a batch takes each
    // number once, and a number put twice fails its commit.
    bool Put(const Entry& entry) override;
    std::optional<Removal> Remove(std::string_view phoneText) override;
    bool FinishOverwrites(std::chrono::steady_clock::time_point until) override;
    std::int64_t Count() override;
    void MarkAsDemo() override;
    bool IsDemo() override;
    std::unique_ptr<WriteBatch> BeginWrites() override;
    void RefuseWrites() override;

private:
    class Batch;
    class Reader;

    SearchResult Find(const SearchTerms& terms, std::size_t limit);
    void Prepare(const std::string& uri, StoreMode mode);
    PgConnection& Writer();
    // Runs work(connection) in a transaction of its own on this thread's connection.
    template <typename Work>
    auto InTransaction(Work work);
    // Runs write(connection) in a transaction holding the writer lock, or in the open batch's.
    template <typename Write>
    auto Writing(Write write);

    std::int64_t PlaceId(PgConnection& connection, const PlaceName& place);
    std::vector<std::int64_t> PlaceIds(PgConnection& connection, const Entry& entry);
    void AddToPostings(PgConnection& connection, std::int64_t place, const std::string& word, std::int64_t id);
    void RemoveFromPostings(PgConnection& connection, std::int64_t place, const std::string& word, std::int64_t id);
    void WriteChunk(PgConnection& connection, std::int64_t place, const std::string& word,
                    const std::vector<std::int64_t>& ids);
    std::optional<Entry> DeleteByPhone(PgConnection& connection, const std::string& phone);
    // The id that puts an entry with sortKey among the others in reply order; see SqliteStore.
    std::int64_t IdFor(PgConnection& connection, const std::string& sortKey);
    // Writes every entry again with fresh ids, and every chunk.
    void Renumber(PgConnection& connection);
    // Moves the staging table's entries into the empty entries table, in reply order, and indexes them.
    void LoadStaged(PgConnection& connection);
    void LoadPlaces(PgConnection& connection, std::map<PlaceName, std::int64_t>& ids);
    void IndexAllWords(PgConnection& connection, const std::map<PlaceName, std::int64_t>& placeIds);

    std::string m_uri;
    PgPool m_pool;
    Batch* m_batch = nullptr;
};

} // namespace rubricon::directory

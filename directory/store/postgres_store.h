#pragma once

#include "directory/store/directory_store.h"
#include "directory/store/pg_pool.h"

namespace rubricon::directory {

struct SearchTerms;

// The directory in a PostgreSQL database, through libpq: the same words as
// every store, in a tsvector with a GIN index. Searches on a read-only
// replica work; writes need the primary.
class PostgresStore : public DirectoryStore {
public:
    // uri: a postgresql:// connection URI. Throws StoreError when the server
    // cannot be reached, holds no directory, or refuses the writes mode asks for.
    PostgresStore(const std::string& uri, StoreMode mode);
    ~PostgresStore() override;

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
    class Batch;

    SearchResult Find(const std::string& match, const SearchTerms& terms, std::size_t limit);
    void Prepare(const std::string& uri, StoreMode mode);
    PgConnection& Writer();

    PgPool m_pool;
    // The connection holding the open batch's transaction.
    PgConnection* m_batch = nullptr;
};

} // namespace rubricon::directory

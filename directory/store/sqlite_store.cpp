#include "directory/store/sqlite_store.h"

#include "directory/store/entry_columns.h"
#include "directory/store/entry_keys.h"
#include "directory/store/import_mark.h"
#include "directory/store/place_names.h"
#include "directory/store/posting_gathering.h"
#include "directory/store/posting_list.h"
#include "directory/store/posting_search.h"
#include "directory/store/reply_order.h"
#include "directory/store/search_terms.h"
#include "directory/store/search_words.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace rubricon::directory {

namespace {

// How long a batch's commit waits for older reads before it leaves the log
// to be emptied by a later write.
constexpr std::chrono::seconds kBatchLogWait {30};

std::string EntriesTable(const std::string& name)
{
    return "CREATE TABLE " + name + R"sql((
    id INTEGER PRIMARY KEY,
    surname TEXT NOT NULL,
    given_name TEXT NOT NULL,
    street TEXT NOT NULL,
    house_number TEXT NOT NULL,
    house_value INTEGER NOT NULL,
    cap TEXT NOT NULL,
    town TEXT NOT NULL,
    province TEXT NOT NULL,
    region TEXT NOT NULL,
    prefix TEXT NOT NULL,
    number TEXT NOT NULL,
    phone TEXT NOT NULL UNIQUE,
    reverse_consent INTEGER NOT NULL,
    sort_key TEXT NOT NULL,
    words TEXT NOT NULL
);
)sql";
}

// The ids of the entries under each key word of each place, in reply order
// (ids follow it), a chunk to a row, each row keyed by its chunk's last id.
std::string PostingsTable(const std::string& name)
{
    return "CREATE TABLE " + name + R"sql((
    place INTEGER NOT NULL,
    word TEXT NOT NULL,
    last INTEGER NOT NULL,
    ids BLOB NOT NULL,
    PRIMARY KEY (place, word, last)
) WITHOUT ROWID;
)sql";
}

// The towns, provinces and regions of the entries, and the words a typed place is resolved by.
constexpr const char* kPlaceTables = R"sql(CREATE TABLE places(
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    UNIQUE (kind, name)
);
CREATE TABLE place_words(
    word TEXT NOT NULL,
    place INTEGER NOT NULL,
    PRIMARY KEY (word, place)
) WITHOUT ROWID;
)sql";

// Where a new entry goes among the others, and where the entries of a surname prefix begin, found by sort key.
constexpr const char* kOrderIndex = "CREATE INDEX entries_order ON entries(sort_key);\n";

constexpr const char* kEntryColumns =
    "surname, given_name, street, house_number, house_value, cap, town, province, "
    "region, prefix, number, phone, reverse_consent, sort_key, words";

// The chunks of one place's ids under one key word that hold ids past ?3, in order.
constexpr const char* kFindExactChunks =
    "SELECT ids FROM postings WHERE place = ?1 AND word = ?2 AND last > ?3 ORDER BY last";
// The same under every key word in [?2, ?4): whole words longer than a short prefix, which few share.
constexpr const char* kFindRangeChunks =
    "SELECT word, ids FROM postings WHERE place = ?1 AND word >= ?2 AND word < ?4 AND last > ?3 ORDER BY word, last";

Entry ReadEntry(const Statement& row)
{
    return Entry {row.Text(kSurnameColumn),
                  row.Text(kGivenNameColumn),
                  row.Text(kStreetColumn),
                  row.Text(kHouseNumberColumn),
                  row.Text(kCapColumn),
                  row.Text(kTownColumn),
                  row.Text(kProvinceColumn),
                  row.Text(kRegionColumn),
                  row.Text(kPrefixColumn),
                  row.Text(kNumberColumn),
                  row.Integer(kReverseConsentColumn) != 0};
}

} // namespace

struct SqliteStore::WriteStatements {
    explicit WriteStatements(SqliteDb& db)
        : findId(db, "SELECT id FROM entries WHERE phone = ?1"),
          findBefore(db, "SELECT id FROM entries WHERE sort_key <= ?1 ORDER BY sort_key DESC, id DESC LIMIT 1"),
          findAfter(db, "SELECT id FROM entries WHERE sort_key > ?1 ORDER BY sort_key, id LIMIT 1"),
          findLast(db, "SELECT coalesce(max(id), 0) FROM entries"),
          readEntry(db, std::string("SELECT ") + kEntryReadColumns + " FROM entries WHERE id = ?1"),
          chunkFor(db,
                   "SELECT last, ids FROM postings WHERE place = ?1 AND word = ?2 AND last >= ?3 "
                   "ORDER BY last LIMIT 1"),
          finalChunk(db, "SELECT last, ids FROM postings WHERE place = ?1 AND word = ?2 ORDER BY last DESC LIMIT 1"),
          deleteChunk(db, "DELETE FROM postings WHERE place = ?1 AND word = ?2 AND last = ?3"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          insertEntry(db, std::string("INSERT INTO entries(") + kEntryColumns +
                              ", id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"),
          insertChunk(db, "INSERT INTO postings(place, word, last, ids) VALUES(?1, ?2, ?3, ?4)"),
          findPlace(db, "SELECT id FROM places WHERE kind = ?1 AND name = ?2"),
          insertPlace(db, "INSERT INTO places(kind, name) VALUES(?1, ?2)"),
          insertPlaceWord(db, "INSERT OR IGNORE INTO place_words(word, place) VALUES(?1, ?2)")
    {
    }

    Statement findId;
    Statement findBefore;
    Statement findAfter;
    Statement findLast;
    Statement readEntry;
    Statement chunkFor;
    Statement finalChunk;
    Statement deleteChunk;
    Statement deleteEntry;
    Statement insertEntry;
    Statement insertChunk;
    Statement findPlace;
    Statement insertPlace;
    Statement insertPlaceWord;
};

struct SqliteStore::FindStatements {
    explicit FindStatements(SqliteDb& db)
        : exactChunks(db, kFindExactChunks), rangeChunks(db, kFindRangeChunks),
          firstAtOrAfter(db, "SELECT id FROM entries WHERE sort_key >= ?1 ORDER BY sort_key, id LIMIT 1"),
          places(db, "SELECT place FROM place_words WHERE word = ?1 ORDER BY place"),
          // The house number is compared before any text is read: most entries of a street fail it.
          entries(db, std::string("SELECT ") + kEntryReadColumns +
                          ", words FROM entries WHERE id IN (SELECT value FROM json_each(?1)) "
                          "AND (?2 = 0 OR house_value = ?2) ORDER BY id"),
          begin(db, "BEGIN"), end(db, "COMMIT")
    {
    }

    Statement exactChunks;
    Statement rangeChunks;
    Statement firstAtOrAfter;
    Statement places;
    Statement entries;
    Statement begin;
    Statement end;
};

namespace {

// The id of the row statement finds for sortKey, if any.
std::optional<std::int64_t> NeighbourId(Statement& statement, const std::string& sortKey)
{
    statement.Reset();
    statement.Bind(1, sortKey);
    std::optional<std::int64_t> id;
    if (statement.Step()) {
        id = statement.Integer(0);
    }
    statement.Reset();
    return id;
}

class SqliteCandidate : public CandidateRow {
public:
    explicit SqliteCandidate(const Statement& row) : m_row(row) {}
    std::string_view StoredWords() const override { return m_row.Bytes(kColumnAfterEntry); }
    Entry Read() const override { return ReadEntry(m_row); }

private:
    const Statement& m_row;
};

} // namespace

SqliteStore::SqliteStore(const std::string& path, SqliteDb::Mode mode) : m_db(path, mode)
{
    // Removed entries leave no readable trace in the file.
    m_db.Execute("PRAGMA secure_delete = ON");
    Statement version(m_db, "PRAGMA user_version");
    version.Step();
    const std::int64_t found = version.Integer(0);
    version.Reset();
    if (found == kSqliteSchemaVersion) {
        return;
    }
    if (found >= 1 && found < kSqliteSchemaVersion) {
        throw StoreError(path +
                         " \xC3\xA8 un database di una versione precedente di rubricon-directory: "
                         "aggiornarlo con 'rubricon-directory upgrade --db " +
                         path + "'");
    }
    Statement tables(m_db, "SELECT count(*) FROM sqlite_schema");
    tables.Step();
    const bool empty = tables.Integer(0) == 0;
    tables.Reset();
    if (found != 0 || !empty || mode != SqliteDb::Mode::create) {
        throw StoreError(path + " non \xC3\xA8 un database di rubricon-directory");
    }
    // Searches read on beside a writer instead of waiting for its commit.
    m_db.Execute("PRAGMA journal_mode = WAL");
    const std::string schema = "BEGIN;\n" + EntriesTable("entries") + PostingsTable("postings") + kPlaceTables +
                               kOrderIndex + "PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion) +
                               ";\nCOMMIT;\n";
    m_db.Execute(schema.c_str());
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::RefuseWrites()
{
    // query_only, not a read-only open: the connection can still recover the
    // log an interrupted import left behind, so the service keeps serving.
    m_db.Execute("PRAGMA query_only = ON");
    // Every serving thread's connection reads the same mapped pages instead of
    // copying them into a cache of its own.
    m_db.Execute("PRAGMA mmap_size = 2147418112");
}

class SqliteStore::Batch : public WriteBatch {
public:
    explicit Batch(SqliteStore& store) : m_mark(store.m_db.Path()), m_store(store), m_transaction(store.m_db) {}
    ~Batch() override { m_store.m_batch = nullptr; }

    void Commit() override
    {
        if (m_staged) {
            m_store.LoadStaged();
        } else if (m_unordered) {
            m_store.Renumber();
        }
        m_transaction.Commit();
        // The entries are in from here on: what follows only gives space back,
        // and its failure leaves a larger file, not a failed batch.
        try {
            if (m_unordered && !m_staged) {
                // The renumbering copied the tables: without this, the old copies'
                // pages would stay in the file as free space, nearly doubling it.
                m_store.m_db.Execute("VACUUM");
            }
            m_store.ShrinkLog(std::chrono::steady_clock::now() + kBatchLogWait);
        } catch (const StoreError&) {
        }
    }

    // Set once an entry went in out of order: the rest of the batch appends
    // without index words, and Commit renumbers and indexes every entry at once.
    bool m_unordered = false;
    // Set when the batch began on an empty directory: its entries wait in a
    // temporary table, and Commit writes them once, in order, into the file.
    bool m_staged = false;

private:
    // Held from before the batch takes the file until it has let it go.
    ImportMark m_mark;
    SqliteStore& m_store;
    Transaction m_transaction;
};

std::unique_ptr<WriteBatch> SqliteStore::BeginWrites()
{
    // A batch of many entries touches pages all over the file: keep them in memory until the commit.
    m_db.Execute("PRAGMA cache_size = -262144");
    auto batch = std::make_unique<Batch>(*this);
    m_batch = batch.get();
    if (Count() == 0) {
        // Filling an empty directory: entries append to a temporary table of the same name, which
        // hides the file's own, and the commit orders and indexes them all, without copies to give back.
        m_db.Execute(("PRAGMA temp.cache_size = -262144;\n" + EntriesTable("temp.entries")).c_str());
        batch->m_unordered = true;
        batch->m_staged = true;
    }
    return batch;
}

void SqliteStore::AppendFromHere()
{
    // Renumbering and indexing once at the end costs less than for every entry;
    // both make their indexes again, so keeping them until then is wasted work.
    m_batch->m_unordered = true;
    m_db.Execute("DROP INDEX entries_order");
}

SqliteStore::WriteStatements& SqliteStore::Writes()
{
    if (!m_writes) {
        m_writes = std::make_unique<WriteStatements>(m_db);
    }
    return *m_writes;
}

bool SqliteStore::ShrinkLog(std::chrono::steady_clock::time_point until)
{
    // The log keeps copies of the pages it carried, removed entries among them:
    // emptied once its pages are in the file.
    // Emptying it waits for every search still reading an older state; under a
    // steady search load one busy wait may meet a new reader each time, so it
    // tries again until `until`, once at least.
    int result = SQLITE_BUSY;
    do {
        int logged = 0;
        int copied = 0;
        result = sqlite3_wal_checkpoint_v2(m_db.Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    } while (result == SQLITE_BUSY && std::chrono::steady_clock::now() < until);
    if (result != SQLITE_OK && result != SQLITE_BUSY) {
        m_db.Fail("impossibile svuotare il registro del database");
    }
    return result == SQLITE_OK;
}

std::int64_t SqliteStore::PlaceId(char kind, const std::string& name)
{
    WriteStatements& writes = Writes();
    writes.findPlace.Reset();
    writes.findPlace.Bind(1, std::string(1, kind)).Bind(2, name);
    if (writes.findPlace.Step()) {
        const std::int64_t id = writes.findPlace.Integer(0);
        writes.findPlace.Reset();
        return id;
    }
    writes.findPlace.Reset();
    writes.insertPlace.Reset();
    writes.insertPlace.Bind(1, std::string(1, kind)).Bind(2, name).Step();
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.Handle());
    for (const std::string& word : ResolvingWords({kind, name})) {
        writes.insertPlaceWord.Reset();
        writes.insertPlaceWord.Bind(1, word).Bind(2, id).Step();
    }
    return id;
}

std::vector<std::int64_t> SqliteStore::PlaceIds(const Entry& entry)
{
    std::vector<std::int64_t> ids;
    for (const PlaceName& place : PlacesOf(entry)) {
        ids.push_back(PlaceId(place.kind, place.name));
    }
    return ids;
}

void SqliteStore::WriteChunk(std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids)
{
    Statement& insert = Writes().insertChunk;
    insert.Reset();
    insert.Bind(1, place).Bind(2, word).Bind(3, ids.back()).BindBlob(4, EncodeIds(ids)).Step();
}

void SqliteStore::AddToPostings(std::int64_t place, const std::string& word, std::int64_t id)
{
    WriteStatements& writes = Writes();
    // The chunk whose ids reach past id takes it; past every chunk, the final one does.
    Statement* found = &writes.chunkFor;
    found->Reset();
    found->Bind(1, place).Bind(2, word).Bind(3, id);
    if (!found->Step()) {
        found->Reset();
        found = &writes.finalChunk;
        found->Bind(1, place).Bind(2, word);
        if (!found->Step()) {
            found->Reset();
            WriteChunk(place, word, {id});
            return;
        }
    }
    const std::int64_t last = found->Integer(0);
    std::vector<std::int64_t> ids = DecodeIds(found->Bytes(1));
    found->Reset();
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id) {
        return;
    }
    ids.insert(at, id);
    writes.deleteChunk.Reset();
    writes.deleteChunk.Bind(1, place).Bind(2, word).Bind(3, last).Step();
    if (ids.size() <= kMaxChunkIds) {
        WriteChunk(place, word, ids);
        return;
    }
    const auto middle = ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2);
    WriteChunk(place, word, {ids.begin(), middle});
    WriteChunk(place, word, {middle, ids.end()});
}

void SqliteStore::RemoveFromPostings(std::int64_t place, const std::string& word, std::int64_t id)
{
    WriteStatements& writes = Writes();
    Statement& found = writes.chunkFor;
    found.Reset();
    found.Bind(1, place).Bind(2, word).Bind(3, id);
    if (!found.Step()) {
        found.Reset();
        return;
    }
    const std::int64_t last = found.Integer(0);
    std::vector<std::int64_t> ids = DecodeIds(found.Bytes(1));
    found.Reset();
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) {
        return;
    }
    ids.erase(at);
    writes.deleteChunk.Reset();
    writes.deleteChunk.Bind(1, place).Bind(2, word).Bind(3, last).Step();
    if (!ids.empty()) {
        WriteChunk(place, word, ids);
    }
}

std::optional<Entry> SqliteStore::DeleteById(std::int64_t id)
{
    WriteStatements& writes = Writes();
    Statement& read = writes.readEntry;
    read.Reset();
    read.Bind(1, id);
    if (!read.Step()) {
        read.Reset();
        return std::nullopt;
    }
    const Entry entry = ReadEntry(read);
    read.Reset();
    const std::vector<std::string> words = EntryKeyWords(WordsOf(entry));
    for (const std::int64_t place : PlaceIds(entry)) {
        for (const std::string& word : words) {
            RemoveFromPostings(place, word, id);
        }
    }
    writes.deleteEntry.Reset();
    writes.deleteEntry.Bind(1, id).Step();
    return entry;
}

SearchResult SqliteStore::FindByName(const NameQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = NameTerms(query);
    return terms ? Find(*terms, limit) : SearchResult {};
}

SearchResult SqliteStore::FindByAddress(const AddressQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = AddressTerms(query);
    return terms ? Find(*terms, limit) : SearchResult {};
}

SqliteStore::FindStatements& SqliteStore::Finds()
{
    if (!m_finds) {
        m_finds = std::make_unique<FindStatements>(m_db);
    }
    return *m_finds;
}

// A search's reads, each by a statement prepared once.
class SqliteStore::Reader : public PostingReader {
public:
    explicit Reader(FindStatements& finds) : m_finds(finds) {}

    SearchStart Start(const std::vector<std::string>& placeWords,
                      const std::optional<std::pair<std::string, std::string>>& sortKeys) override
    {
        SearchStart start;
        Statement& places = m_finds.places;
        // A place must hold every word of its kind: after one word of a kind (its tag) found none,
        // the others of that kind need no statement.
        char kindWithoutPlaces = 0;
        for (const std::string& word : placeWords) {
            std::vector<std::int64_t>& ids = start.places.emplace_back();
            if (word.front() == kindWithoutPlaces) {
                continue;
            }
            places.Reset();
            places.Bind(1, word);
            while (places.Step()) {
                ids.push_back(places.Integer(0));
            }
            places.Reset();
            if (ids.empty()) {
                kindWithoutPlaces = word.front();
            }
        }
        if (sortKeys) {
            auto firstId = [&](const std::string& sortKey) {
                Statement& first = m_finds.firstAtOrAfter;
                first.Reset();
                first.Bind(1, sortKey);
                const std::int64_t id = first.Step() ? first.Integer(0) : kNoEntryId;
                first.Reset();
                return id;
            };
            start.from = firstId(sortKeys->first);
            start.to = firstId(sortKeys->second);
        }
        return start;
    }

    // Stepping on costs little here: each request reads until its chunks run out or it wants no more.
    std::vector<bool>
    ReadChunks(const std::vector<ChunkRequest>& requests,
               const std::function<bool(std::size_t, std::string_view, std::string_view)>& each) override
    {
        std::vector<bool> ranOut;
        for (std::size_t request = 0; request < requests.size(); ++request) {
            const ChunkRequest& asked = requests[request];
            const KeyRange& keys = *asked.keys;
            Statement& chunks = keys.exact ? m_finds.exactChunks : m_finds.rangeChunks;
            chunks.Reset();
            chunks.Bind(1, asked.place).Bind(2, keys.from).Bind(3, asked.after);
            if (!keys.exact) {
                chunks.Bind(4, keys.to);
            }
            bool more = true;
            bool stepped = false;
            while (more && (stepped = chunks.Step())) {
                const std::string_view word = keys.exact ? std::string_view(keys.from) : chunks.Bytes(0);
                more = each(request, word, chunks.Bytes(keys.exact ? 0 : 1));
            }
            ranOut.push_back(!stepped);
            chunks.Reset();
        }
        return ranOut;
    }

    void ForEachCandidate(const std::vector<std::int64_t>& ids, std::int64_t houseNumber,
                          const std::function<bool(const CandidateRow&)>& each) override
    {
        // Candidates are read a batch at a time, by one statement, rather than each by its own.
        constexpr std::size_t kBatch = 128;
        for (std::size_t from = 0; from < ids.size(); from += kBatch) {
            std::string batch = "[";
            for (std::size_t i = from; i < std::min(ids.size(), from + kBatch); ++i) {
                batch += (i == from ? "" : ",") + std::to_string(ids[i]);
            }
            batch += ']';
            Statement& read = m_finds.entries;
            read.Reset();
            read.Bind(1, batch).Bind(2, houseNumber);
            while (read.Step()) {
                if (!each(SqliteCandidate(read))) {
                    read.Reset();
                    return;
                }
            }
            read.Reset();
        }
    }

private:
    FindStatements& m_finds;
};

SearchResult SqliteStore::Find(const SearchTerms& terms, std::size_t limit)
{
    FindStatements& finds = Finds();
    const ReadSnapshot snapshot(finds.begin, finds.end);
    Reader reader(finds);
    return FindInPostings(reader, terms, limit);
}

std::optional<Entry> SqliteStore::FindConsentingByPhone(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    Statement find(m_db, std::string("SELECT ") + kEntryReadColumns +
                             " FROM entries WHERE phone = ?1 AND reverse_consent = 1");
    find.Bind(1, digits);
    if (!find.Step()) {
        return std::nullopt;
    }
    return ReadEntry(find);
}

std::int64_t SqliteStore::PlaceFor(const std::string& sortKey)
{
    WriteStatements& writes = Writes();
    if (!m_batch || !m_batch->m_unordered) {
        const std::optional<std::int64_t> id =
            IdBetween(NeighbourId(writes.findBefore, sortKey), NeighbourId(writes.findAfter, sortKey));
        if (id) {
            return *id;
        }
    }
    if (m_batch) {
        if (!m_batch->m_unordered) {
            AppendFromHere();
        }
        writes.findLast.Reset();
        writes.findLast.Step();
        const std::int64_t last = writes.findLast.Integer(0);
        writes.findLast.Reset();
        return last + 1;
    }
    Renumber();
    return *IdBetween(NeighbourId(writes.findBefore, sortKey), NeighbourId(writes.findAfter, sortKey));
}

void SqliteStore::Renumber()
{
    const std::string gap = std::to_string(kOrderGap);
    const std::string sql =
        "SAVEPOINT renumber;\n"
        "CREATE TEMP TABLE renumbered(old INTEGER PRIMARY KEY, new INTEGER NOT NULL);\n"
        "INSERT INTO temp.renumbered(old, new) SELECT id, row_number() OVER (ORDER BY sort_key, id) * " +
        gap + " FROM entries;\n" + EntriesTable("entries_renumbered") + "INSERT INTO entries_renumbered(id, " +
        kEntryColumns + ") SELECT r.new, " + kEntryColumns +
        " FROM entries JOIN temp.renumbered r ON r.old = entries.id ORDER BY r.new;\n"
        "DROP TABLE entries;\n"
        "DROP TABLE postings;\n"
        "DROP TABLE temp.renumbered;\n"
        "ALTER TABLE entries_renumbered RENAME TO entries;\n" +
        kOrderIndex + PostingsTable("postings");
    try {
        m_db.Execute(sql.c_str());
        IndexAllWords();
        m_db.Execute("RELEASE renumber");
    } catch (const StoreError&) {
        // Undoes the part that ran; the enclosing batch, if any, decides about the rest.
        sqlite3_exec(m_db.Handle(), "ROLLBACK TO renumber; RELEASE renumber", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteStore::LoadStaged()
{
    const std::string sql = "INSERT INTO main.entries(id, " + std::string(kEntryColumns) +
                            ") SELECT row_number() OVER (ORDER BY sort_key, id) * " + std::to_string(kOrderGap) + ", " +
                            kEntryColumns + " FROM temp.entries ORDER BY 1;\nDROP TABLE temp.entries;\n";
    m_db.Execute(sql.c_str());
    IndexAllWords();
}

void SqliteStore::IndexAllWords()
{
    // Gathered chunks go to a plain table, which is sorted once into the postings.
    m_db.Execute("CREATE TEMP TABLE unsorted_chunks(place INTEGER, word TEXT, last INTEGER, ids BLOB)");
    bool split = false;
    {
        Statement entries(m_db, "SELECT town, province, region, words, id, house_value FROM entries ORDER BY id");
        Statement insert(m_db, "INSERT INTO temp.unsorted_chunks(place, word, last, ids) VALUES(?1, ?2, ?3, ?4)");
        PostingGatherer gatherer([&](std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids) {
            insert.Reset();
            insert.Bind(1, place).Bind(2, word).Bind(3, ids.back()).BindBlob(4, EncodeIds(ids)).Step();
        });
        // A few thousand places serve millions of entries.
        std::map<PlaceName, std::int64_t> placeIds;
        std::vector<std::int64_t> places;
        while (entries.Step()) {
            Entry entry;
            entry.town = entries.Text(0);
            entry.province = entries.Text(1);
            entry.region = entries.Text(2);
            places.clear();
            for (const PlaceName& place : PlacesOf(entry)) {
                auto [known, added] = placeIds.try_emplace(place, 0);
                if (added) {
                    known->second = PlaceId(place.kind, place.name);
                }
                places.push_back(known->second);
            }
            gatherer.Add(places, StoredKeyWords(entries.Bytes(3), entries.Integer(5)), entries.Integer(4));
        }
        gatherer.Finish();
        split = gatherer.Split();
    }
    if (!split) {
        m_db.Execute(
            "INSERT INTO postings(place, word, last, ids) "
            "SELECT place, word, last, ids FROM temp.unsorted_chunks ORDER BY place, word, last");
    } else {
        Statement sorted(m_db, "SELECT place, word, ids FROM temp.unsorted_chunks ORDER BY place, word, last");
        ChunkJoiner joiner([&](std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids) {
            WriteChunk(place, word, ids);
        });
        while (sorted.Step()) {
            joiner.Add(sorted.Integer(0), sorted.Bytes(1), sorted.Bytes(2));
        }
        joiner.Finish();
    }
    m_db.Execute("DROP TABLE temp.unsorted_chunks");
}

bool SqliteStore::Put(const Entry& entry)
{
    const EntryWords words = WordsOf(entry);
    WriteStatements& writes = Writes();
    writes.findId.Reset();
    writes.findId.Bind(1, words.phone);
    const bool replaced = writes.findId.Step();
    const std::int64_t replacedId = replaced ? writes.findId.Integer(0) : 0;
    writes.findId.Reset();
    if (replaced) {
        DeleteById(replacedId);
    }
    Statement& insert = writes.insertEntry;
    insert.Reset();
    insert.Bind(1, entry.surname).Bind(2, entry.givenName).Bind(3, entry.street).Bind(4, entry.houseNumber);
    insert.Bind(5, words.houseValue).Bind(6, entry.cap).Bind(7, entry.town).Bind(8, entry.province);
    insert.Bind(9, entry.region).Bind(10, entry.prefix).Bind(11, entry.number).Bind(12, words.phone);
    insert.Bind(13, std::int64_t {entry.reverseConsent ? 1 : 0});
    insert.Bind(14, words.sortKey).Bind(15, StoredWords(words));
    const std::int64_t id = PlaceFor(words.sortKey);
    insert.Bind(16, id);
    insert.Step();
    if (m_batch && m_batch->m_unordered) {
        return replaced;
    }
    const std::vector<std::string> keys = EntryKeyWords(words);
    for (const std::int64_t place : PlaceIds(entry)) {
        for (const std::string& word : keys) {
            AddToPostings(place, word, id);
        }
    }
    return replaced;
}

std::optional<Removal> SqliteStore::Remove(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    Removal removal;
    {
        std::optional<Transaction> begun;
        try {
            begun.emplace(m_db);
        } catch (const StoreError&) {
            if (ImportMark::Held(m_db.Path())) {
                throw StoreError("\xC3\xA8 in corso un'importazione in " + m_db.Path() +
                                 ": nulla \xC3\xA8 stato cancellato; riprovare quando \xC3\xA8 finita");
            }
            throw;
        }
        Transaction& transaction = *begun;
        WriteStatements& writes = Writes();
        writes.findId.Reset();
        writes.findId.Bind(1, digits);
        if (!writes.findId.Step()) {
            writes.findId.Reset();
            return std::nullopt;
        }
        const std::int64_t id = writes.findId.Integer(0);
        writes.findId.Reset();
        removal.entry = *DeleteById(id);
        transaction.Commit();
    }
    // Erased from every search at the commit; the file's copy goes with the
    // log, at once unless a read of an older state holds it.
    removal.overwritePending = !ShrinkLog(std::chrono::steady_clock::now());
    return removal;
}

bool SqliteStore::FinishOverwrites(std::chrono::steady_clock::time_point until)
{
    return ShrinkLog(until);
}

std::int64_t SqliteStore::Count()
{
    Statement count(m_db, "SELECT count(*) FROM entries");
    count.Step();
    return count.Integer(0);
}

// A table of its own rather than a column or a pragma: files of every layout
// can carry it, and whoever opens the file with sqlite3 reads why it is there.
void SqliteStore::MarkAsDemo()
{
    m_db.Execute(
        "CREATE TABLE IF NOT EXISTS main.demo(note TEXT NOT NULL);\n"
        "INSERT INTO main.demo(note) VALUES ('Le voci sono inventate: rubricon-directory demo');\n");
}

bool SqliteStore::IsDemo()
{
    Statement found(m_db, "SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = 'demo'");
    found.Step();
    return found.Integer(0) != 0;
}

} // namespace rubricon::directory

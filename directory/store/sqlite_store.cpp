#include "directory/store/sqlite_store.h"

#include "directory/store/search_terms.h"
#include "directory/store/search_words.h"

#include <sqlite3.h>

#include <limits>
#include <numeric>

namespace rubricon::directory {

namespace {

// Ids are this far apart after a renumbering, so later entries fit between two neighbours;
// small, because the index stores the differences between ids and small ones take fewer bytes.
constexpr std::int64_t kOrderGap = 16;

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
    sort_key TEXT NOT NULL
);
)sql";
}

std::string WordsTable(const std::string& name)
{
    return "CREATE VIRTUAL TABLE " + name + R"sql( USING fts5(
    surname, given_name, street, place, tokenize = 'ascii', detail = column, prefix = '1 2 3');
)sql";
}

// Where a new entry goes among the others, found by its sort key.
constexpr const char* kOrderIndex = "CREATE INDEX entries_order ON entries(sort_key);\n";

constexpr const char* kEntryColumns = "surname, given_name, street, house_number, house_value, cap, town, province, "
                                      "region, prefix, number, phone, reverse_consent, sort_key";

// Entries ordered by (sort_key, id), so the index yields a search's matches
// in reply order and the search stops at the limit instead of sorting them all.
constexpr const char* kFindStart = R"sql(
SELECT e.surname, e.given_name, e.street, e.house_number, e.cap, e.town, e.province, e.region,
       e.prefix, e.number, e.reverse_consent
FROM entry_words JOIN entries e ON e.id = entry_words.rowid
WHERE entry_words MATCH ?1 AND (?2 = 0 OR e.house_value = ?2))sql";
// One per street-kind word, numbered from ?4 on: a LIKE pattern made of the word.
constexpr const char* kStreetWordFilter = " AND (' ' || entry_words.street) LIKE ?";
constexpr const char* kFindEnd = " ORDER BY entry_words.rowid LIMIT ?3";

// Words are letters and digits only, so quoting them needs no escapes.
void AddPrefixTerms(std::string& match, const char* column, const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        match += (match.empty() ? "" : " AND ") + std::string(column) + " : \"" + word + "\"*";
    }
}

// Every typed word is a whole word of the town's name, or of the region's,
// or the text is the province code: "Reggio Emilia" finds Reggio nell'Emilia.
std::string PlaceTerm(const std::vector<std::string>& placeWords)
{
    std::string town;
    std::string region;
    std::string province = "p";
    for (const std::string& word : placeWords) {
        town += (town.empty() ? "\"t" : " AND \"t") + word + "\"";
        region += (region.empty() ? "\"r" : " AND \"r") + word + "\"";
        province += word;
    }
    return "place : ((" + town + ") OR (" + region + ") OR \"" + province + "\")";
}

Entry ReadEntry(const Statement& row)
{
    return Entry {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5),
                  row.Text(6), row.Text(7), row.Text(8), row.Text(9), row.Integer(10) != 0};
}

} // namespace

struct SqliteStore::WriteStatements {
    explicit WriteStatements(SqliteDb& db)
        : findId(db, "SELECT id FROM entries WHERE phone = ?1"),
          findBefore(db, "SELECT id FROM entries WHERE sort_key <= ?1 ORDER BY sort_key DESC, id DESC LIMIT 1"),
          findAfter(db, "SELECT id FROM entries WHERE sort_key > ?1 ORDER BY sort_key, id LIMIT 1"),
          findLast(db, "SELECT coalesce(max(id), 0) FROM entries"),
          deleteWords(db, "DELETE FROM entry_words WHERE rowid = ?1"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          insertEntry(db, std::string("INSERT INTO entries(") + kEntryColumns +
                              ", id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"),
          insertWords(db, "INSERT INTO entry_words(rowid, surname, given_name, street, place) "
                          "VALUES(?5, ?1, ?2, ?3, ?4)")
    {
    }

    Statement findId;
    Statement findBefore;
    Statement findAfter;
    Statement findLast;
    Statement deleteWords;
    Statement deleteEntry;
    Statement insertEntry;
    Statement insertWords;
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

// An id between the neighbours, when one is left.
std::optional<std::int64_t> IdBetween(std::optional<std::int64_t> before, std::optional<std::int64_t> after)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (!before && !after) {
        return kOrderGap;
    }
    if (!after) {
        return *before <= kMax - kOrderGap ? std::optional(*before + kOrderGap) : std::nullopt;
    }
    if (!before) {
        return *after >= kMin + kOrderGap ? std::optional(*after - kOrderGap) : std::nullopt;
    }
    const std::int64_t middle = std::midpoint(*before, *after);
    return middle != *before ? std::optional(middle) : std::nullopt;
}

} // namespace

SqliteStore::SqliteStore(const std::string& path, SqliteDb::Mode mode) : m_db(path, mode)
{
    // Removed entries leave no readable trace in the file.
    m_db.Execute("PRAGMA secure_delete = ON");
    Statement version(m_db, "PRAGMA user_version");
    version.Step();
    const std::int64_t found = version.Integer(0);
    if (found == kSqliteSchemaVersion) {
        return;
    }
    if (found == 1) {
        throw StoreError(path + " \xC3\xA8 un database di una versione precedente di rubricon-directory: "
                                "aggiornarlo con 'rubricon-directory upgrade --db " + path + "'");
    }
    Statement tables(m_db, "SELECT count(*) FROM sqlite_schema");
    tables.Step();
    if (found != 0 || tables.Integer(0) != 0 || mode != SqliteDb::Mode::create) {
        throw StoreError(path + " non \xC3\xA8 un database di rubricon-directory");
    }
    const std::string schema = EntriesTable("entries") + WordsTable("entry_words") + kOrderIndex +
                               "PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion) + ";\n";
    m_db.Execute(schema.c_str());
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::RefuseWrites()
{
    // query_only, not a read-only open: the connection can still roll back the
    // journal an interrupted import left behind, so the service keeps serving.
    m_db.Execute("PRAGMA query_only = ON");
    // Every serving thread's connection reads the same mapped pages instead of
    // copying them into a cache of its own.
    m_db.Execute("PRAGMA mmap_size = 2147418112");
}

class SqliteStore::Batch : public WriteBatch {
public:
    explicit Batch(SqliteStore& store) : m_store(store), m_transaction(store.m_db) {}
    ~Batch() override { m_store.m_batch = nullptr; }

    void Commit() override
    {
        if (m_unordered) {
            m_store.Renumber();
        }
        m_transaction.Commit();
        if (m_unordered) {
            // The renumbering copied both tables: without this, the old copies'
            // pages would stay in the file as free space, nearly doubling it.
            m_store.m_db.Execute("VACUUM");
        }
    }

    // Set once an entry went in out of order: the rest of the batch appends, and Commit renumbers.
    bool m_unordered = false;

private:
    SqliteStore& m_store;
    Transaction m_transaction;
};

std::unique_ptr<WriteBatch> SqliteStore::BeginWrites()
{
    // A batch of many entries touches pages all over the file: keep them in memory until the commit.
    m_db.Execute("PRAGMA cache_size = -65536");
    auto batch = std::make_unique<Batch>(*this);
    m_batch = batch.get();
    return batch;
}

SqliteStore::WriteStatements& SqliteStore::Writes()
{
    if (!m_writes) {
        m_writes = std::make_unique<WriteStatements>(m_db);
    }
    return *m_writes;
}

void SqliteStore::DeleteById(std::int64_t id)
{
    WriteStatements& writes = Writes();
    writes.deleteWords.Reset();
    writes.deleteWords.Bind(1, id).Step();
    writes.deleteEntry.Reset();
    writes.deleteEntry.Bind(1, id).Step();
}

SearchResult SqliteStore::FindByName(const NameQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = NameTerms(query);
    if (!terms) {
        return {};
    }
    std::string match;
    AddPrefixTerms(match, "surname", terms->surname);
    AddPrefixTerms(match, "given_name", terms->givenName);
    return Find(match + " AND " + PlaceTerm(terms->place), *terms, limit);
}

SearchResult SqliteStore::FindByAddress(const AddressQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = AddressTerms(query);
    if (!terms) {
        return {};
    }
    std::string match;
    AddPrefixTerms(match, "street", terms->street);
    return Find(match + " AND " + PlaceTerm(terms->place), *terms, limit);
}

Statement& SqliteStore::FindStatement(std::size_t streetKinds)
{
    std::unique_ptr<Statement>& find = m_finds[streetKinds];
    if (!find) {
        std::string sql = kFindStart;
        for (std::size_t i = 0; i < streetKinds; ++i) {
            sql += kStreetWordFilter + std::to_string(i + 4);
        }
        find = std::make_unique<Statement>(m_db, sql + kFindEnd);
    }
    return *find;
}

SearchResult SqliteStore::Find(const std::string& match, const SearchTerms& terms, std::size_t limit)
{
    const std::vector<std::string>& kinds = terms.streetKinds;
    Statement& find = FindStatement(kinds.size());
    find.Reset();
    find.Bind(1, match).Bind(2, terms.houseNumber).Bind(3, static_cast<std::int64_t>(limit) + 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        find.Bind(static_cast<int>(i) + 4, "% " + kinds[i] + "%");
    }
    SearchResult result;
    while (find.Step()) {
        if (result.entries.size() == limit) {
            result.cut = true;
            break;
        }
        result.entries.push_back(ReadEntry(find));
    }
    // A statement left mid-way would hold its read lock and keep imports waiting.
    find.Reset();
    return result;
}

std::optional<Entry> SqliteStore::FindConsentingByPhone(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    Statement find(m_db, "SELECT surname, given_name, street, house_number, cap, town, province, region, "
                         "prefix, number, reverse_consent FROM entries WHERE phone = ?1 AND reverse_consent = 1");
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
            // Renumbering once at the end costs less than for every entry that finds no room;
            // the renumbering makes the order index again, so keeping it until then is wasted work.
            m_batch->m_unordered = true;
            m_db.Execute("DROP INDEX entries_order");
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
        "INSERT INTO temp.renumbered(old, new) SELECT id, row_number() OVER (ORDER BY sort_key, id) * " + gap +
        " FROM entries;\n" + EntriesTable("entries_renumbered") + "INSERT INTO entries_renumbered(id, " +
        kEntryColumns + ") SELECT r.new, " + kEntryColumns +
        " FROM entries JOIN temp.renumbered r ON r.old = entries.id ORDER BY r.new;\n" +
        WordsTable("entry_words_renumbered") +
        "INSERT INTO entry_words_renumbered(rowid, surname, given_name, street, place) "
        "SELECT r.new, w.surname, w.given_name, w.street, w.place "
        "FROM entry_words w JOIN temp.renumbered r ON r.old = w.rowid ORDER BY r.new;\n"
        "DROP TABLE entries;\n"
        "DROP TABLE entry_words;\n"
        "DROP TABLE temp.renumbered;\n"
        "ALTER TABLE entries_renumbered RENAME TO entries;\n"
        "ALTER TABLE entry_words_renumbered RENAME TO entry_words;\n" +
        kOrderIndex + "RELEASE renumber;\n";
    try {
        m_db.Execute(sql.c_str());
    } catch (const StoreError&) {
        // Undoes the part that ran; the enclosing batch, if any, decides about the rest.
        sqlite3_exec(m_db.Handle(), "ROLLBACK TO renumber; RELEASE renumber", nullptr, nullptr, nullptr);
        throw;
    }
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
    insert.Bind(14, words.sortKey);
    const std::int64_t id = PlaceFor(words.sortKey);
    insert.Bind(15, id);
    insert.Step();
    Statement& index = writes.insertWords;
    index.Reset();
    index.Bind(1, JoinWords(words.surname)).Bind(2, JoinWords(words.givenName));
    index.Bind(3, JoinWords(words.street)).Bind(4, JoinWords(words.place)).Bind(5, id);
    index.Step();
    return replaced;
}

bool SqliteStore::Remove(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return false;
    }
    Transaction transaction(m_db);
    WriteStatements& writes = Writes();
    writes.findId.Reset();
    writes.findId.Bind(1, digits);
    if (!writes.findId.Step()) {
        return false;
    }
    const std::int64_t id = writes.findId.Integer(0);
    writes.findId.Reset();
    DeleteById(id);
    // Merges the index so that no older segment still lists the removed words.
    m_db.Execute("INSERT INTO entry_words(entry_words) VALUES('optimize')");
    transaction.Commit();
    return true;
}

std::int64_t SqliteStore::Count()
{
    Statement count(m_db, "SELECT count(*) FROM entries");
    count.Step();
    return count.Integer(0);
}

} // namespace rubricon::directory

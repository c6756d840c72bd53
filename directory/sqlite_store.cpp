/*
 * Keeps the directory in one SQLite file, as a table of entries and an FTS5 index of their words,
 * joined by the entry's id. Searches turn the typed query into terms, the terms into a MATCH
 * expression, and read the entries back through the join. Writes go through statements prepared
 * once and reused, and must change both tables together, or a search would miss an entry or the
 * index keep words of a deleted one. The constructor settles the schema before anything else can
 * run.
 */
#include "directory/sqlite_store.h"

#include "directory/search_terms.h"
#include "directory/search_words.h"

namespace rubricon::directory {

namespace {

// Must equal the user_version that kSchema sets, or the constructor would refuse the very files it
// made.
constexpr int kSchemaVersion = 1;

// entry_words.rowid is entries.id. The UNIQUE phone holds each number to one entry. The index has
// detail = column, which records the column of a word but not its position, so queries can use
// single words and prefixes but not phrases. Its prefix option adds indexes for beginnings of one
// to three characters.
constexpr const char* kSchema = R"sql(
CREATE TABLE entries(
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
CREATE VIRTUAL TABLE entry_words USING fts5(
    surname, given_name, street, place, tokenize = 'ascii', detail = column, prefix = '1 2 3');
PRAGMA user_version = 1;
)sql";

// ReadEntry takes these columns by position, so the order here is part of its contract. A house
// number of 0 in ?2 switches that filter off.
constexpr const char* kFindStart = R"sql(
SELECT e.surname, e.given_name, e.street, e.house_number, e.cap, e.town, e.province, e.region,
       e.prefix, e.number, e.reverse_consent
FROM entry_words JOIN entries e ON e.id = entry_words.rowid
WHERE entry_words MATCH ?1 AND (?2 = 0 OR e.house_value = ?2))sql";
// One per street-kind word, numbered from ?4 on: a LIKE pattern made of the word.
constexpr const char* kStreetWordFilter = " AND (' ' || entry_words.street) LIKE ?";
// The id breaks ties between equal sort keys, so a cut list holds the same entries each time.
constexpr const char* kFindEnd = " ORDER BY e.sort_key, e.id LIMIT ?3";

// Words are letters and digits only, so quoting them needs no escapes.
void AddPrefixTerms(std::string& match, const char* column, const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        // The words rossi and bianchi give surname : "rossi"* AND surname : "bianchi"*. Because
        // match is carried over from call to call, terms for a second column are joined with AND
        // too.
        match += (match.empty() ? "" : " AND ") + std::string(column) + " : \"" + word + "\"*";
    }
}

// Every typed word is a whole word of the town's name, or of the region's,
// or the text is the province code: "Reggio Emilia" finds Reggio nell'Emilia.
std::string PlaceTerm(const std::vector<std::string>& placeWords)
{
    // Tokens in the place column carry a letter for their kind: t town, r region, p province. The
    // words reggio and emilia give place : (("treggio" AND "temilia") OR ("rreggio" AND "remilia")
    // OR "preggioemilia"). No star follows, so "rom" does not find Roma. At least one word is
    // needed, or the parentheses would be empty.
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

// The row must come from a query that selects these eleven columns in this order, as both searches
// here do.
Entry ReadEntry(const Statement& row)
{
    return Entry {row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5),
                  row.Text(6), row.Text(7), row.Text(8), row.Text(9), row.Integer(10) != 0};
}

class SqliteBatch : public WriteBatch {
public:
    explicit SqliteBatch(SqliteDb& db) : m_transaction(db) {}
    void Commit() override { m_transaction.Commit(); }

private:
    Transaction m_transaction;
};

} // namespace

// Prepared together on first use. Each must be reset before it is bound again, since SQLite
// refuses to bind a statement that is still running.
struct SqliteStore::WriteStatements {
    explicit WriteStatements(SqliteDb& db)
        : findId(db, "SELECT id FROM entries WHERE phone = ?1"),
          deleteWords(db, "DELETE FROM entry_words WHERE rowid = ?1"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          insertEntry(db, "INSERT INTO entries(surname, given_name, street, house_number, house_value, cap, town, "
                          "province, region, prefix, number, phone, reverse_consent, sort_key) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"),
          insertWords(db, "INSERT INTO entry_words(rowid, surname, given_name, street, place) "
                          "VALUES(last_insert_rowid(), ?1, ?2, ?3, ?4)")
    {
    }

    Statement findId;
    Statement deleteWords;
    Statement deleteEntry;
    Statement insertEntry;
    // last_insert_rowid() ties the words to their entry, so this must run right after insertEntry,
    // with no other insert between them.
    Statement insertWords;
};

SqliteStore::SqliteStore(const std::string& path, SqliteDb::Mode mode) : m_db(path, mode)
{
    // Removed entries leave no readable trace in the file.
    m_db.Execute("PRAGMA secure_delete = ON");
    Statement version(m_db, "PRAGMA user_version");
    version.Step();
    const std::int64_t found = version.Integer(0);
    if (found == kSchemaVersion) {
        return;
    }
    Statement tables(m_db, "SELECT count(*) FROM sqlite_schema");
    tables.Step();
    // Only an empty database, with version 0 and no tables, opened in create mode gets the schema.
    // Another program's file often has version 0 as well, and its tables are what give it away; a
    // file with a different schema version is refused too.
    if (found != 0 || tables.Integer(0) != 0 || mode != SqliteDb::Mode::create) {
        throw StoreError(path + " non \xC3\xA8 un database di rubricon-directory");
    }
    m_db.Execute(kSchema);
}

// Defined here, where WriteStatements is complete and can be destroyed.
SqliteStore::~SqliteStore() = default;

void SqliteStore::RefuseWrites()
{
    // query_only, not a read-only open: the connection can still roll back the
    // journal an interrupted import left behind, so the service keeps serving.
    m_db.Execute("PRAGMA query_only = ON");
}

std::unique_ptr<WriteBatch> SqliteStore::BeginWrites()
{
    return std::make_unique<SqliteBatch>(m_db);
}

// Made on demand, so a store that only searches never prepares a write.
SqliteStore::WriteStatements& SqliteStore::Writes()
{
    if (!m_writes) {
        m_writes = std::make_unique<WriteStatements>(m_db);
    }
    return *m_writes;
}

// Clears both tables for one id. It opens no transaction, so the caller decides what the two
// deletes are committed with.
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
    // No terms means the query cannot be searched, and the answer is an empty result rather than
    // an error.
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

// Shared by both searches. match narrows the rows through the index; house number and street kinds
// then filter what it finds.
SearchResult SqliteStore::Find(const std::string& match, const SearchTerms& terms, std::size_t limit)
{
    const std::vector<std::string>& kinds = terms.streetKinds;
    std::string sql = kFindStart;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Two kinds add filters on ?4 and ?5, the same numbers that the second loop binds.
        sql += kStreetWordFilter + std::to_string(i + 4);
    }
    Statement find(m_db, sql + kFindEnd);
    // Asks for one row more than the limit: with 100, a 101st row is never returned but proves
    // that the list was cut.
    find.Bind(1, match).Bind(2, terms.houseNumber).Bind(3, static_cast<std::int64_t>(limit) + 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The filter puts a space before the stored street, so "% via%" matches " via roma" at its
        // first word, and matches only where a word begins.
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
    return result;
}

// Consent is tested in the query itself, so a number whose subscriber refused gives the same
// answer as an unknown one.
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

// Replaces by deleting and inserting again. It opens no transaction of its own: inside a batch
// from BeginWrites, the deletes and both inserts become one change.
bool SqliteStore::Put(const Entry& entry)
{
    const EntryWords words = WordsOf(entry);
    WriteStatements& writes = Writes();
    writes.findId.Reset();
    writes.findId.Bind(1, words.phone);
    const bool replaced = writes.findId.Step();
    if (replaced) {
        // The id is read before the reset, which discards the row. The old entry must go first,
        // because the UNIQUE phone would make the insert fail.
        const std::int64_t id = writes.findId.Integer(0);
        writes.findId.Reset();
        DeleteById(id);
    }
    Statement& insert = writes.insertEntry;
    insert.Reset();
    insert.Bind(1, entry.surname).Bind(2, entry.givenName).Bind(3, entry.street).Bind(4, entry.houseNumber);
    insert.Bind(5, words.houseValue).Bind(6, entry.cap).Bind(7, entry.town).Bind(8, entry.province);
    insert.Bind(9, entry.region).Bind(10, entry.prefix).Bind(11, entry.number).Bind(12, words.phone);
    // SQLite has no boolean type; ReadEntry turns any value but 0 back into true.
    insert.Bind(13, std::int64_t {entry.reverseConsent ? 1 : 0});
    insert.Bind(14, words.sortKey);
    insert.Step();
    Statement& index = writes.insertWords;
    index.Reset();
    index.Bind(1, JoinWords(words.surname)).Bind(2, JoinWords(words.givenName));
    index.Bind(3, JoinWords(words.street)).Bind(4, JoinWords(words.place));
    index.Step();
    return replaced;
}

bool SqliteStore::Remove(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return false;
    }
    // Covers both deletes and the index merge, so they take effect together at Commit.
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

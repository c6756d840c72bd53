#include "directory/store/postgres_store.h"

#include "directory/store/entry_columns.h"
#include "directory/store/open_store.h"
#include "directory/store/search_terms.h"
#include "directory/store/search_words.h"

namespace rubricon::directory {

namespace {

constexpr int kSchemaVersion = 1;

// Searches answer within this, or the service answers out of service.
constexpr std::chrono::seconds kReadLimit {5};
// An import waits this long for a lock another writer holds.
constexpr std::chrono::seconds kWriteLimit {60};

// Each word in words carries its column's letter: s surname, g given name, v
// street; the place words carry theirs already (t town, r region, p province).
constexpr const char* kSchema = R"sql(
BEGIN;
CREATE TABLE directory_schema(version integer NOT NULL);
INSERT INTO directory_schema(version) VALUES (1);
CREATE TABLE entries(
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    surname text NOT NULL,
    given_name text NOT NULL,
    street text NOT NULL,
    house_number text NOT NULL,
    house_value bigint NOT NULL,
    cap text NOT NULL,
    town text NOT NULL,
    province text NOT NULL,
    region text NOT NULL,
    prefix text NOT NULL,
    number text NOT NULL,
    phone text NOT NULL UNIQUE,
    reverse_consent boolean NOT NULL,
    sort_key text COLLATE "C" NOT NULL,
    street_words text NOT NULL,
    words tsvector NOT NULL
);
CREATE INDEX entries_words ON entries USING gin(words);
COMMIT;
)sql";

// $4 holds one LIKE pattern per street-kind word, each made of the word.
const std::string kFind = std::string("SELECT ") + kEntryReadColumns + R"sql(
FROM entries
WHERE words @@ $1::tsquery AND ($2::bigint = 0 OR house_value = $2::bigint)
  AND (' ' || street_words) LIKE ALL ($4::text[])
ORDER BY sort_key, id
LIMIT $3::bigint)sql";

// The old entry goes before the new one comes: the insert reads the count of deleted rows.
constexpr const char* kPut = R"sql(
WITH gone AS (DELETE FROM entries WHERE phone = $12 RETURNING 1),
added AS (
    INSERT INTO entries(surname, given_name, street, house_number, house_value, cap, town, province, region,
                        prefix, number, phone, reverse_consent, sort_key, street_words, words)
    SELECT $1, $2, $3, $4, $5::bigint, $6, $7, $8, $9, $10, $11, $12, $13::boolean, $14, $15,
           array_to_tsvector($16::text[])
    FROM (SELECT count(*) FROM gone) AS deleted_first
    RETURNING 1)
SELECT count(*) FROM gone)sql";

// Words are letters and digits only, so quoting them needs no escapes.
std::string PrefixTerms(char column, const std::vector<std::string>& words)
{
    std::string terms;
    for (const std::string& word : words) {
        terms += (terms.empty() ? "'" : " & '") + std::string(1, column) + word + "':*";
    }
    return terms;
}

// Every typed word is a whole word of the town's name, or of the region's,
// or the text is the province code: "Reggio Emilia" finds Reggio nell'Emilia.
std::string PlaceTerm(const std::vector<std::string>& placeWords)
{
    std::string town;
    std::string region;
    std::string province = "'p";
    for (const std::string& word : placeWords) {
        town += (town.empty() ? "'t" : " & 't") + word + "'";
        region += (region.empty() ? "'r" : " & 'r") + word + "'";
        province += word;
    }
    return "((" + town + ") | (" + region + ") | " + province + "')";
}

std::string Joined(const std::string& first, const std::string& second)
{
    return first.empty() ? second : second.empty() ? first : first + " & " + second;
}

// A text[] literal; every element is letters, digits, blanks and "%".
std::string ArrayLiteral(const std::vector<std::string>& elements)
{
    std::string literal = "{";
    for (const std::string& element : elements) {
        literal += (literal.size() > 1 ? ",\"" : "\"") + element + "\"";
    }
    return literal + "}";
}

std::vector<std::string> Lexemes(const Entry& entry, const EntryWords& words)
{
    std::vector<std::string> lexemes = PlaceWordsOf(entry);
    for (const auto& [column, list] :
         {std::pair {'s', &words.surname}, std::pair {'g', &words.givenName}, std::pair {'v', &words.street}}) {
        for (const std::string& word : *list) {
            lexemes.push_back(column + word);
        }
    }
    return lexemes;
}

Entry ReadEntry(const PgResult& rows, int row)
{
    return Entry {rows.Text(row, kSurnameColumn),
                  rows.Text(row, kGivenNameColumn),
                  rows.Text(row, kStreetColumn),
                  rows.Text(row, kHouseNumberColumn),
                  rows.Text(row, kCapColumn),
                  rows.Text(row, kTownColumn),
                  rows.Text(row, kProvinceColumn),
                  rows.Text(row, kRegionColumn),
                  rows.Text(row, kPrefixColumn),
                  rows.Text(row, kNumberColumn),
                  rows.Text(row, kReverseConsentColumn) == "t"};
}

} // namespace

class PostgresStore::Batch : public WriteBatch {
public:
    explicit Batch(PostgresStore& store) : m_store(store), m_connection(store.m_pool.Pinned())
    {
        m_connection.Execute("BEGIN");
        m_store.m_batch = &m_connection;
    }
    ~Batch() override
    {
        m_store.m_batch = nullptr;
        if (!m_committed && m_connection.Usable()) {
            try {
                m_connection.Execute("ROLLBACK");
            } catch (const StoreError&) {
                // The error that left the scope is the one that counts; the server drops the transaction anyway.
            }
        }
    }
    void Commit() override
    {
        m_connection.Execute("COMMIT");
        m_committed = true;
    }

private:
    PostgresStore& m_store;
    PgConnection& m_connection;
    bool m_committed = false;
};

PostgresStore::PostgresStore(const std::string& uri, StoreMode mode)
    : m_pool(uri, mode == StoreMode::read ? kReadLimit : kWriteLimit)
{
    Prepare(uri, mode);
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::Prepare(const std::string& uri, StoreMode mode)
{
    PgConnection& connection = m_pool.Pinned();
    if (mode != StoreMode::read) {
        const PgResult readOnly =
            connection.Execute("SELECT pg_is_in_recovery() OR current_setting('transaction_read_only')::boolean");
        if (readOnly.Text(0, 0) == "t") {
            throw StoreError("il server PostgreSQL di " + LocationForMessages(uri) +
                             " accetta solo letture (\xC3\xA8 una replica): import, remove e demo vanno fatti "
                             "sul server primario");
        }
    }
    const PgResult found = connection.Execute(
        "SELECT to_regclass('directory_schema') IS NOT NULL, "
        "(SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema())");
    if (found.Text(0, 0) == "t") {
        const PgResult version = connection.Execute("SELECT max(version) FROM directory_schema");
        if (version.Text(0, 0) == std::to_string(kSchemaVersion)) {
            return;
        }
    } else if (mode == StoreMode::create && found.Integer(0, 1) == 0) {
        connection.ExecuteScript(kSchema);
        return;
    }
    throw StoreError(LocationForMessages(uri) + " non \xC3\xA8 un database di rubricon-directory");
}

void PostgresStore::RefuseWrites()
{
    m_pool.RefuseWrites();
}

std::unique_ptr<WriteBatch> PostgresStore::BeginWrites()
{
    return std::make_unique<Batch>(*this);
}

PgConnection& PostgresStore::Writer()
{
    // A write is never repeated on another connection: the first attempt may
    // have reached the server, and inside a batch it would leave the transaction.
    return m_batch ? *m_batch : m_pool.Pinned();
}

SearchResult PostgresStore::FindByName(const NameQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = NameTerms(query);
    if (!terms) {
        return {};
    }
    const std::string words = Joined(PrefixTerms('s', terms->surname), PrefixTerms('g', terms->givenName));
    return Find(Joined(words, PlaceTerm(terms->place)), *terms, limit);
}

SearchResult PostgresStore::FindByAddress(const AddressQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = AddressTerms(query);
    if (!terms) {
        return {};
    }
    return Find(Joined(PrefixTerms('v', terms->street), PlaceTerm(terms->place)), *terms, limit);
}

SearchResult PostgresStore::Find(const std::string& match, const SearchTerms& terms, std::size_t limit)
{
    std::vector<std::string> patterns;
    for (const std::string& kind : terms.streetKinds) {
        patterns.push_back("% " + kind + "%");
    }
    const std::vector<std::string> params {match, std::to_string(terms.houseNumber), std::to_string(limit + 1),
                                           ArrayLiteral(patterns)};
    return m_pool.Run([&](PgConnection& connection) {
        const PgResult rows = connection.Execute(kFind, params);
        SearchResult result;
        for (int row = 0; row < rows.Rows(); ++row) {
            if (result.entries.size() == limit) {
                result.cut = true;
                break;
            }
            result.entries.push_back(ReadEntry(rows, row));
        }
        return result;
    });
}

std::optional<Entry> PostgresStore::FindConsentingByPhone(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    return m_pool.Run([&](PgConnection& connection) -> std::optional<Entry> {
        const PgResult rows = connection.Execute(std::string("SELECT ") + kEntryReadColumns +
                                                     " FROM entries WHERE phone = $1 AND reverse_consent",
                                                 {digits});
        if (rows.Rows() == 0) {
            return std::nullopt;
        }
        return ReadEntry(rows, 0);
    });
}

bool PostgresStore::Put(const Entry& entry)
{
    const EntryWords words = WordsOf(entry);
    const std::vector<std::string> params {entry.surname,
                                           entry.givenName,
                                           entry.street,
                                           entry.houseNumber,
                                           std::to_string(words.houseValue),
                                           entry.cap,
                                           entry.town,
                                           entry.province,
                                           entry.region,
                                           entry.prefix,
                                           entry.number,
                                           words.phone,
                                           entry.reverseConsent ? "true" : "false",
                                           words.sortKey,
                                           JoinWords(words.street),
                                           ArrayLiteral(Lexemes(entry, words))};
    return Writer().ExecutePrepared("put_entry", kPut, params).Integer(0, 0) > 0;
}

std::optional<Removal> PostgresStore::Remove(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    const PgResult deleted =
        Writer().Execute(std::string("DELETE FROM entries WHERE phone = $1 RETURNING ") + kEntryReadColumns, {digits});
    if (deleted.Rows() == 0) {
        return std::nullopt;
    }
    return Removal {ReadEntry(deleted, 0)};
}

// PostgreSQL reuses a deleted row's space when it vacuums the table: no
// waiting read keeps the file's copy from the service's searches.
bool PostgresStore::FinishOverwrites(std::chrono::steady_clock::time_point)
{
    return true;
}

std::int64_t PostgresStore::Count()
{
    return m_pool.Run(
        [](PgConnection& connection) { return connection.Execute("SELECT count(*) FROM entries").Integer(0, 0); });
}

// A table of its own, like the SQLite store's: its absence is the mark of
// real entries, so directories made before it need no change.
void PostgresStore::MarkAsDemo()
{
    Writer().ExecuteScript(
        "CREATE TABLE IF NOT EXISTS demo(note text NOT NULL);\n"
        "INSERT INTO demo(note) VALUES ('Le voci sono inventate: rubricon-directory demo');\n");
}

bool PostgresStore::IsDemo()
{
    return m_pool.Run([](PgConnection& connection) {
        return connection.Execute("SELECT to_regclass('demo') IS NOT NULL").Text(0, 0) == "t";
    });
}

} // namespace rubricon::directory

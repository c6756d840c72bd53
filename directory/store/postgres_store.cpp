/*
 * Keeps the directory in PostgreSQL as entry rows plus postings, which map a place and a key word
 * to chunks of entry ids. Ids rise in sort key order, so reading by id also gives the order of the
 * sort keys. A search runs through the pool in one read-only snapshot held by Reader. A write
 * takes the writer lock in a transaction of its own, or joins the open Batch that m_batch points
 * to. A batch on an empty directory stages its rows and builds everything at Commit; on a filled
 * one it writes entry by entry, and renumbers at Commit if an id found no room.
 */
#include "directory/store/postgres_store.h"

#include "directory/store/entry_columns.h"
#include "directory/store/entry_keys.h"
#include "directory/store/open_store.h"
#include "directory/store/pg_copy_rows.h"
#include "directory/store/place_names.h"
#include "directory/store/posting_gathering.h"
#include "directory/store/posting_list.h"
#include "directory/store/posting_search.h"
#include "directory/store/reply_order.h"
#include "directory/store/search_terms.h"

#include <algorithm>
#include <set>

namespace rubricon::directory {

namespace {

// Searches answer within this, or the service answers out of service.
constexpr std::chrono::seconds kReadLimit {5};
// An import waits this long for a lock another writer holds.
constexpr std::chrono::seconds kWriteLimit {60};

// The transaction-scoped advisory lock every writer of the directory holds:
// a chunk of ids is read, changed and written back, and two writers at once
// would lose one's change. The key spells "rubri".
constexpr const char* kWriterLock = "SELECT pg_advisory_xact_lock(491595657833)";
// Must spell the same key as kWriterLock to exclude the same writers. This form answers false at
// once instead of waiting, which lets Remove report a running import.
constexpr const char* kTryWriterLock = "SELECT pg_try_advisory_xact_lock(491595657833)";

// Rows a load sends in one COPY, and fetches from a cursor at once.
constexpr std::size_t kCopyBytes = 8 << 20;
// IndexAllWords also takes a fetch shorter than this as the end of its cursor.
constexpr int kFetchRows = 20'000;

// BEGIN and COMMIT make creation all or nothing. Collation "C" compares sort keys and words by
// bytes, whatever the database's locale, which the range reads rely on. The postings key ends in
// last, a chunk's greatest id, so the chunk that can hold an id is the first one whose last is not
// below it.
const std::string kSchema =
    "BEGIN;\nCREATE TABLE directory_schema(version integer NOT NULL);\n"
    "INSERT INTO directory_schema(version) VALUES (" +
    std::to_string(kPostgresSchemaVersion) + R"sql();
CREATE TABLE entries(
    id bigint PRIMARY KEY,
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
    words text NOT NULL
);
CREATE INDEX entries_order ON entries(sort_key, id);
CREATE TABLE places(
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    kind text NOT NULL,
    name text NOT NULL,
    UNIQUE (kind, name)
);
CREATE TABLE place_words(
    word text COLLATE "C" NOT NULL,
    place bigint NOT NULL,
    PRIMARY KEY (word, place)
);
CREATE TABLE postings(
    place bigint NOT NULL,
    word text COLLATE "C" NOT NULL,
    last bigint NOT NULL,
    ids bytea NOT NULL,
    PRIMARY KEY (place, word, last)
);
COMMIT;
)sql";

// Put's parameters $2 to $16 and the fields Stage writes follow this order, as does the staged
// table after seq; a column added or moved here has to change in all of them.
constexpr const char* kEntryColumns =
    "surname, given_name, street, house_number, house_value, cap, town, province, "
    "region, prefix, number, phone, reverse_consent, sort_key, words";

// Entries a batch puts into an empty directory, in the order they came.
const std::string kStagedTable = std::string("CREATE TEMP TABLE staged(seq bigint NOT NULL, ") + R"sql(
    surname text, given_name text, street text, house_number text, house_value bigint, cap text, town text,
    province text, region text, prefix text, number text, phone text, reverse_consent boolean,
    sort_key text COLLATE "C", words text) ON COMMIT DROP)sql";

// A text[] or bigint[] literal. Elements are numbers, or key and place words made of letters,
// digits, '#' and '{': none holds the quote or backslash that would need escaping.
template <typename Elements>
std::string ArrayLiteral(const Elements& elements)
{
    // No elements give "{}", an empty array. A literal longer than its opening brace already holds
    // an element, so the comma goes in front of the next: 3 and 7 become {3,7}.
    std::string literal = "{";
    for (const auto& element : elements) {
        if (literal.size() > 1) {
            literal += ',';
        }
        // Numbers go in bare and words in double quotes, because the brace a word may hold would
        // otherwise be read as array syntax.
        if constexpr (std::is_integral_v<std::decay_t<decltype(element)>>) {
            literal += std::to_string(element);
        } else {
            literal += "\"" + element + "\"";
        }
    }
    return literal + "}";
}

// Reads by column position, so a query must select kEntryReadColumns first and put further columns
// after them, from kColumnAfterEntry on.
Entry ReadEntry(const PgResult& rows, int row)
{
    // PostgreSQL sends a boolean as the text "t" or "f".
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

// Shows one fetched row to the search, which can judge the stored words first and build the whole
// Entry only if it calls Read. It refers to the result without owning it, so it must not outlive
// those rows.
class PgCandidate : public CandidateRow {
public:
    // The words are copied into a member because StoredWords hands out a view, which needs text
    // that lives as long as the candidate.
    PgCandidate(const PgResult& rows, int row) : m_rows(rows), m_row(row), m_words(rows.Text(row, kColumnAfterEntry)) {}
    std::string_view StoredWords() const override { return m_words; }
    Entry Read() const override { return ReadEntry(m_rows, m_row); }

private:
    const PgResult& m_rows;
    int m_row;
    std::string m_words;
};

} // namespace

// The reading side of one search: Start opens the transaction, ReadChunks and ForEachCandidate
// read inside it, and End closes it. Each search makes its own Reader, so m_begun speaks for a
// single transaction.
class PostgresStore::Reader : public PostingReader {
public:
    explicit Reader(PgConnection& connection) : m_connection(connection) {}

    // The transaction begins with the first statement, in the same round trip.
    SearchStart Start(const std::vector<std::string>& placeWords,
                      const std::optional<std::pair<std::string, std::string>>& sortKeys) override
    {
        // Set before anything is sent: if BEGIN succeeds and the second statement fails, End still
        // knows there is a transaction to close.
        m_begun = true;
        // The places of each word, numbered from 1; the row numbered 0 holds the sort keys' ids.
        const std::vector<PgResult> results = m_connection.ExecuteTogether(
            {{"begin_read", "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}},
             {"search_start",
              "SELECT w.i, p.place, NULL::bigint, NULL::bigint "
              "FROM unnest($1::text[]) WITH ORDINALITY AS w(word, i) JOIN place_words p ON p.word = w.word "
              "UNION ALL SELECT 0, 0, "
              "(SELECT id FROM entries WHERE sort_key >= $2 ORDER BY sort_key, id LIMIT 1), "
              "(SELECT id FROM entries WHERE sort_key >= $3 ORDER BY sort_key, id LIMIT 1) WHERE $4::boolean "
              "ORDER BY 1, 2",
              {ArrayLiteral(placeWords), sortKeys ? sortKeys->first : "", sortKeys ? sortKeys->second : "",
               sortKeys ? "true" : "false"}}});
        // results[0] is the answer to BEGIN.
        const PgResult& rows = results[1];
        SearchStart start;
        // One list for each word asked, in the same order. A word that no place has brings no row,
        // so its list stays empty.
        start.places.resize(placeWords.size());
        for (int row = 0; row < rows.Rows(); ++row) {
            const std::int64_t word = rows.Integer(row, 0);
            // Ordinality counts from 1, so a row numbered 2 belongs to places[1].
            if (word > 0) {
                start.places[static_cast<std::size_t>(word - 1)].push_back(rows.Integer(row, 1));
                continue;
            }
            // A subquery gives NULL when no entry's sort key reaches the bound, which becomes
            // kNoEntryId. Without sort keys $4 is false, the row numbered 0 is absent, and from
            // and to keep their initial values.
            auto id = [&](int column) { return rows.IsNull(row, column) ? kNoEntryId : rows.Integer(row, column); };
            start.from = id(2);
            start.to = id(3);
        }
        return start;
    }

    // Every request's chunks by one statement: exact keys a page of them, from
    // where the request left off; whole words all of them.
    std::vector<bool>
    ReadChunks(const std::vector<ChunkRequest>& requests,
               const std::function<bool(std::size_t, std::string_view, std::string_view)>& each) override
    {
        // Five arrays in step: position n of each describes request n. The statement unnests them
        // side by side, so every request has to add one element to each.
        std::vector<std::int64_t> places;
        std::vector<std::string> from;
        std::vector<std::string> to;
        std::vector<std::int64_t> after;
        std::vector<std::int64_t> pages;
        for (const ChunkRequest& request : requests) {
            places.push_back(request.place);
            from.push_back(request.keys->from);
            to.push_back(request.keys->to);
            after.push_back(request.after);
            // Zero marks a word range, read whole; a positive number is the LIMIT of an exact key.
            // The statement picks its branch by this number alone, so an exact request has to ask
            // for at least one chunk.
            pages.push_back(request.keys->exact ? static_cast<std::int64_t>(request.chunks) : 0);
        }
        // Comparing last with after skips the chunks already read: with after at 200, chunks
        // ending at 100 and 200 are left out and one ending at 300 comes next. The final ordering
        // keeps requests together and, within a word, hands chunks over in rising id order.
        const PgResult rows = m_connection.ExecutePrepared(
            "chunks",
            "WITH r AS (SELECT * FROM unnest($1::bigint[], $2::text[], $3::text[], $4::bigint[], $5::bigint[]) "
            "WITH ORDINALITY AS r(place, word_from, word_to, after, pages, i)) "
            "SELECT r.i, r.word_from, c.last, c.ids FROM r CROSS JOIN LATERAL (SELECT last, ids FROM postings "
            "WHERE r.pages > 0 AND place = r.place AND word = r.word_from AND last > r.after "
            "ORDER BY last LIMIT r.pages) c "
            "UNION ALL "
            "SELECT r.i, c.word, c.last, c.ids FROM r CROSS JOIN LATERAL (SELECT word, last, ids FROM postings "
            "WHERE r.pages = 0 AND place = r.place AND word >= r.word_from AND word < r.word_to "
            "AND last > r.after) c "
            "ORDER BY 1, 2, 3",
            {ArrayLiteral(places), ArrayLiteral(from), ArrayLiteral(to), ArrayLiteral(after), ArrayLiteral(pages)});
        // Counts the rows the server returned for each request, including those the callback no
        // longer wanted.
        std::vector<std::int64_t> given(requests.size(), 0);
        std::vector<bool> wanted(requests.size(), true);
        for (int row = 0; row < rows.Rows(); ++row) {
            const auto request = static_cast<std::size_t>(rows.Integer(row, 0) - 1);
            // Once the callback returns false for a request, its remaining rows are passed over
            // while other requests go on.
            if (wanted[request]) {
                wanted[request] = each(request, rows.Text(row, 1), rows.Bytes(row, 3));
            }
            ++given[request];
        }
        std::vector<bool> ranOut;
        for (std::size_t request = 0; request < requests.size(); ++request) {
            // Fewer chunks than asked for means the key has no more: 3 of 4 is the end. A full 4
            // of 4 reports false even if nothing follows, and the next read then finds none. A
            // range was read whole, so it has always run out.
            ranOut.push_back(pages[request] == 0 || given[request] < pages[request]);
        }
        return ranOut;
    }

    // Ends the transaction Start began without waiting: it only read.
    void End()
    {
        // Does nothing if Start never ran or the connection is gone. After a failed statement the
        // transaction is aborted, and PostgreSQL answers COMMIT by rolling it back, so the same
        // call ends both cases.
        if (m_begun && m_connection.Usable()) {
            m_connection.SendUnanswered({"end_read", "COMMIT", {}});
        }
    }

    void ForEachCandidate(const std::vector<std::int64_t>& ids, std::int64_t houseNumber,
                          const std::function<bool(const CandidateRow&)>& each) override
    {
        // No ids can match no entry, so the round trip is spared.
        if (ids.empty()) {
            return;
        }
        // The house number is compared before any text is read: most entries of a street fail it.
        const PgResult rows =
            m_connection.ExecutePrepared("candidates",
                                         std::string("SELECT ") + kEntryReadColumns +
                                             ", words FROM entries WHERE id = ANY($1::bigint[]) "
                                             "AND ($2::bigint = 0 OR house_value = $2::bigint) ORDER BY id",
                                         {ArrayLiteral(ids), std::to_string(houseNumber)});
        // Rows arrive in rising id order, and the first false from the callback ends the walk. A
        // houseNumber of 0 lets every house through the statement above.
        for (int row = 0; row < rows.Rows(); ++row) {
            if (!each(PgCandidate(rows, row))) {
                return;
            }
        }
    }

private:
    PgConnection& m_connection;
    bool m_begun = false;
};

// One write transaction, from construction to Commit. Meanwhile the store's m_batch points here,
// which makes Put use this connection and this transaction. The batch refers to the store and to
// the connection of the thread that made it, so it must not outlive either; destroyed without
// Commit, it rolls everything back.
class PostgresStore::Batch : public WriteBatch {
public:
    explicit Batch(PostgresStore& store) : m_store(store), m_connection(store.m_pool.Pinned())
    {
        // Outside the try block because a failed BEGIN leaves nothing to undo: m_batch is not set
        // yet.
        m_connection.Execute("BEGIN");
        m_store.m_batch = this;
        try {
            m_connection.Execute(kWriterLock);
            // Asked only once the lock is held: a writer that was waited for has committed by
            // then, and this statement sees its entries. No other lock holder can fill the table
            // afterwards, so the answer holds for the whole batch.
            if (m_connection.Execute("SELECT NOT EXISTS (SELECT FROM entries)").Text(0, 0) == "t") {
                m_connection.Execute(kStagedTable);
                m_staged = true;
            }
        } catch (const StoreError&) {
            // A constructor that throws never gets its destructor run, so the rollback and the
            // clearing of m_batch have to happen here.
            RollBack();
            throw;
        }
    }
    ~Batch() override
    {
        // Also covers a Commit that threw halfway, since m_committed is set only after the server
        // accepted COMMIT.
        if (!m_committed) {
            RollBack();
        }
    }
    void Commit() override
    {
        // Rows still below the flush size are sent first, as LoadStaged sees only what has reached
        // the staged table. The two branches exclude each other: a staged batch never calls IdFor,
        // so m_unordered stays false.
        if (m_staged) {
            SendStaged();
            m_store.LoadStaged(m_connection);
        } else if (m_unordered) {
            m_store.Renumber(m_connection);
        }
        m_connection.Execute("COMMIT");
        m_committed = true;
        // From here on the store's writes open their own transactions again.
        m_store.m_batch = nullptr;
    }

    // Queues one entry for COPY without touching the entries table. The fields must come in the
    // staged table's column order, starting with seq.
    void Stage(const Entry& entry, const EntryWords& words)
    {
        // seq counts from 1 in order of arrival, and LoadStaged uses it to order entries with
        // equal sort keys.
        m_rows.Integer(++m_staging).Text(entry.surname).Text(entry.givenName).Text(entry.street);
        m_rows.Text(entry.houseNumber).Integer(words.houseValue).Text(entry.cap).Text(entry.town);
        m_rows.Text(entry.province).Text(entry.region).Text(entry.prefix).Text(entry.number).Text(words.phone);
        m_rows.Boolean(entry.reverseConsent).Text(words.sortKey).Text(StoredWords(words));
        m_rows.EndRow();
        // Checked after each whole row, so the buffer passes the limit by at most one row and a
        // row is never cut between two COPYs.
        if (m_rows.Size() >= kCopyBytes) {
            SendStaged();
        }
    }

    PgConnection& Connection() { return m_connection; }
    bool Staged() const { return m_staged; }
    // Set once an entry went in out of order: the rest of the batch appends
    // without keys, and Commit renumbers and indexes every entry at once.
    bool m_unordered = false;

private:
    void RollBack()
    {
        // Cleared before the rollback, so the store stops pointing at this batch however the
        // rollback goes.
        m_store.m_batch = nullptr;
        m_connection.RollBack();
    }

    void SendStaged()
    {
        // The buffer is emptied only after Copy has returned, and is then filled again by the next
        // rows.
        m_connection.Copy("COPY staged FROM STDIN", m_rows.Rows());
        m_rows.Clear();
    }

    PostgresStore& m_store;
    PgConnection& m_connection;
    // Decided once, in the constructor. While it is true Put only stages, so entries and postings
    // stay empty until Commit.
    bool m_staged = false;
    std::int64_t m_staging = 0;
    PgCopyRows m_rows;
    bool m_committed = false;
};

// The limit follows the mode: 5 seconds for reading, 60 for the modes that write. Prepare runs
// last because it already needs the pool, and it throws when the database does not suit the mode.
PostgresStore::PostgresStore(const std::string& uri, StoreMode mode)
    : m_uri(uri), m_pool(uri, mode == StoreMode::read ? kReadLimit : kWriteLimit)
{
    Prepare(uri, mode);
}

PostgresStore::~PostgresStore() = default;

// Accepts a database with the current schema version, creates the schema in an empty one when the
// mode is create, and refuses everything else with a message for the user.
void PostgresStore::Prepare(const std::string& uri, StoreMode mode)
{
    PgConnection& connection = m_pool.Pinned();
    if (mode != StoreMode::read) {
        // Two ways to be read-only: a replica is in recovery, while a primary can have read-only
        // transactions set as its default. Asking first gives a clear message instead of a failure
        // at the first write.
        const PgResult readOnly =
            connection.Execute("SELECT pg_is_in_recovery() OR current_setting('transaction_read_only')::boolean");
        if (readOnly.Text(0, 0) == "t") {
            throw StoreError("il server PostgreSQL di " + LocationForMessages(uri) +
                             " accetta solo letture (\xC3\xA8 una replica): import, remove e demo vanno fatti "
                             "sul server primario");
        }
    }
    // to_regclass yields NULL for a missing table where naming it in a query would be an error.
    // The table count tells an empty schema from one that holds something else.
    const PgResult found = connection.Execute(
        "SELECT to_regclass('directory_schema') IS NOT NULL, "
        "(SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema())");
    if (found.Text(0, 0) == "t") {
        const std::int64_t version = connection.Execute("SELECT max(version) FROM directory_schema").Integer(0, 0);
        if (version == kPostgresSchemaVersion) {
            return;
        }
        // Only versions from 1 up to the one before the current can be upgraded. A newer version
        // gets no such advice and falls through to the general refusal at the end.
        if (version >= 1 && version < kPostgresSchemaVersion) {
            throw StoreError(LocationForMessages(uri) +
                             " \xC3\xA8 un database di una versione precedente di rubricon-directory: "
                             "aggiornarlo con 'rubricon-directory upgrade --db " +
                             LocationForMessages(uri) + "'");
        }
    } else if (mode == StoreMode::create && found.Integer(0, 1) == 0) {
        // Reached only when the schema holds no table at all, so the directory's tables are never
        // created among another program's.
        connection.ExecuteScript(kSchema.c_str());
        return;
    }
    throw StoreError(LocationForMessages(uri) + " non \xC3\xA8 un database di rubricon-directory");
}

void PostgresStore::RefuseWrites()
{
    m_pool.RefuseWrites();
}

// The transaction starts and the writer lock is waited for here, not at the first Put. The store
// has to outlive the batch returned.
std::unique_ptr<WriteBatch> PostgresStore::BeginWrites()
{
    return std::make_unique<Batch>(*this);
}

PgConnection& PostgresStore::Writer()
{
    // A write is never repeated on another connection: the first attempt may
    // have reached the server, and inside a batch it would leave the transaction.
    return m_batch ? m_batch->Connection() : m_pool.Pinned();
}

// Runs work between BEGIN and COMMIT on this thread's connection and hands back its result only
// after COMMIT succeeded. The connection is pinned, so a lost one is reported and the work is not
// repeated. The return type is deduced, so this definition has to stand before the methods that
// call it.
template <typename Work>
auto PostgresStore::InTransaction(Work work)
{
    PgConnection& connection = m_pool.Pinned();
    connection.Execute("BEGIN");
    try {
        // Kept in a variable because COMMIT must follow the work and precede the return; work
        // therefore has to return a value.
        auto result = work(connection);
        connection.Execute("COMMIT");
        return result;
    } catch (const StoreError&) {
        connection.RollBack();
        throw;
    }
}

// The common path of a single write. It makes sure the transaction and the writer lock are in
// place before write runs, as reading a chunk and writing it back depends on both.
template <typename Write>
auto PostgresStore::Writing(Write write)
{
    // The batch has already begun the transaction and taken the lock, and its own Commit ends it,
    // so neither is done again.
    if (m_batch) {
        return write(m_batch->Connection());
    }
    return InTransaction([&](PgConnection& connection) {
        connection.Execute(kWriterLock);
        return write(connection);
    });
}

// A query that yields no terms gets an empty result without asking the database.
SearchResult PostgresStore::FindByName(const NameQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = NameTerms(query);
    return terms ? Find(*terms, limit) : SearchResult {};
}

// Like FindByName, but with the terms taken from an address.
SearchResult PostgresStore::FindByAddress(const AddressQuery& query, std::size_t limit)
{
    const std::optional<SearchTerms> terms = AddressTerms(query);
    return terms ? Find(*terms, limit) : SearchResult {};
}

// The pool may run this body twice, the second time on a fresh connection. That is harmless
// because the search only reads, and because the Reader is made inside, so a second run starts
// from a clean state.
SearchResult PostgresStore::Find(const SearchTerms& terms, std::size_t limit)
{
    return m_pool.Run([&](PgConnection& connection) {
        // One search's statements see one state of the directory, whatever commits meanwhile.
        Reader reader(connection);
        try {
            SearchResult result = FindInPostings(reader, terms, limit);
            reader.End();
            return result;
        } catch (const StoreError&) {
            // End can fail too, on a connection that has just broken, and its error must not
            // replace the first one.
            try {
                reader.End();
            } catch (const StoreError&) {
                // The search's own error is the one to report.
            }
            // The inner handler is over, so this rethrows the search's error with its own type.
            // Run depends on that type: a ConnectionLost leads to the second attempt, any other
            // StoreError goes to the caller.
            throw;
        }
    });
}

// Consent is tested in the statement itself, so a number whose owner gave none gets the same
// answer as an unknown number. phone is unique, so one row at most comes back.
std::optional<Entry> PostgresStore::FindConsentingByPhone(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    // Text without any usable digits cannot match, and the database is not asked.
    if (digits.empty()) {
        return std::nullopt;
    }
    return m_pool.Run([&](PgConnection& connection) -> std::optional<Entry> {
        const PgResult rows = connection.ExecutePrepared("consenting_by_phone",
                                                         std::string("SELECT ") + kEntryReadColumns +
                                                             " FROM entries WHERE phone = $1 AND reverse_consent",
                                                         {digits});
        if (rows.Rows() == 0) {
            return std::nullopt;
        }
        return ReadEntry(rows, 0);
    });
}

// Returns the id of a place, adding the place and its resolving words when it is new. The look-up
// and the insert are separate statements, so the caller must hold the writer lock, or two writers
// could both find the place missing.
std::int64_t PostgresStore::PlaceId(PgConnection& connection, const PlaceName& place)
{
    const std::string kind(1, place.kind);
    const PgResult found = connection.ExecutePrepared(
        "find_place", "SELECT id FROM places WHERE kind = $1 AND name = $2", {kind, place.name});
    if (found.Rows() > 0) {
        return found.Integer(0, 0);
    }
    const std::int64_t id =
        connection
            .ExecutePrepared("add_place", "INSERT INTO places(kind, name) VALUES($1, $2) RETURNING id",
                             {kind, place.name})
            .Integer(0, 0);
    // Added in the same transaction as the place, so no search sees a place that its words do not
    // lead to. DISTINCT is for a name that repeats a word.
    connection.ExecutePrepared("add_place_words",
                               "INSERT INTO place_words(word, place) SELECT DISTINCT unnest($1::text[]), $2::bigint "
                               "ON CONFLICT DO NOTHING",
                               {ArrayLiteral(ResolvingWords(place)), std::to_string(id)});
    return id;
}

// Gives the ids in the order of PlacesOf: town, province, region. Each entry is indexed under all
// three, and a place met for the first time is created on the way.
std::vector<std::int64_t> PostgresStore::PlaceIds(PgConnection& connection, const Entry& entry)
{
    std::vector<std::int64_t> ids;
    for (const PlaceName& place : PlacesOf(entry)) {
        ids.push_back(PlaceId(connection, place));
    }
    return ids;
}

// Stores one chunk under its greatest id. The ids must be in rising order and not empty, since
// back() supplies last. Callers that change a chunk delete the old row first, because the new one
// may have the same key.
void PostgresStore::WriteChunk(PgConnection& connection, std::int64_t place, const std::string& word,
                               const std::vector<std::int64_t>& ids)
{
    connection.ExecutePrepared("add_chunk", "INSERT INTO postings(place, word, last, ids) VALUES($1, $2, $3, $4)",
                               {std::to_string(place), word, std::to_string(ids.back()), ByteaHex(EncodeIds(ids))});
}

// Puts an id into the chunk it belongs to, keeping each word's chunks in order and free of
// overlap. With chunks ending at 100 and 200, id 150 goes into the second; id 250 finds none that
// reaches it and extends the second, whose last becomes 250.
void PostgresStore::AddToPostings(PgConnection& connection, std::int64_t place, const std::string& word,
                                  std::int64_t id)
{
    // The chunk whose ids reach past id takes it; past every chunk, the final one does.
    const std::string placeText = std::to_string(place);
    PgResult found = connection.ExecutePrepared(
        "chunk_for",
        "SELECT last, ids FROM postings WHERE place = $1 AND word = $2 AND last >= $3 ORDER BY last LIMIT 1",
        {placeText, word, std::to_string(id)});
    if (found.Rows() == 0) {
        found = connection.ExecutePrepared(
            "final_chunk", "SELECT last, ids FROM postings WHERE place = $1 AND word = $2 ORDER BY last DESC LIMIT 1",
            {placeText, word});
        // The first id for this word in this place starts a chunk of its own.
        if (found.Rows() == 0) {
            WriteChunk(connection, place, word, {id});
            return;
        }
    }
    const std::string last = found.Text(0, 0);
    std::vector<std::int64_t> ids = DecodeIds(found.Bytes(0, 1));
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    // An id already listed leaves the chunk as it is, so adding twice changes nothing.
    if (at != ids.end() && *at == id) {
        return;
    }
    ids.insert(at, id);
    // Replaced by a delete and an insert rather than an update, because last is part of the key
    // and changes with a new greatest id or a split. The delete comes first, as the rewritten
    // chunk often keeps its last.
    connection.ExecutePrepared("delete_chunk", "DELETE FROM postings WHERE place = $1 AND word = $2 AND last = $3",
                               {placeText, word, last});
    if (ids.size() <= kMaxChunkIds) {
        WriteChunk(connection, place, word, ids);
        return;
    }
    // One id too many splits the chunk in half: 5 ids would become 2 and 3. The upper half keeps
    // the greatest id, and the lower half gets a new last, its own greatest.
    const auto middle = ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2);
    WriteChunk(connection, place, word, {ids.begin(), middle});
    WriteChunk(connection, place, word, {middle, ids.end()});
}

// Takes an id out of the one chunk that can hold it, the first whose last reaches it. A missing
// chunk or id is no error: entries a batch appended after going out of order have no postings yet.
void PostgresStore::RemoveFromPostings(PgConnection& connection, std::int64_t place, const std::string& word,
                                       std::int64_t id)
{
    const std::string placeText = std::to_string(place);
    const PgResult found = connection.ExecutePrepared(
        "chunk_for",
        "SELECT last, ids FROM postings WHERE place = $1 AND word = $2 AND last >= $3 ORDER BY last LIMIT 1",
        {placeText, word, std::to_string(id)});
    if (found.Rows() == 0) {
        return;
    }
    std::vector<std::int64_t> ids = DecodeIds(found.Bytes(0, 1));
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) {
        return;
    }
    ids.erase(at);
    connection.ExecutePrepared("delete_chunk", "DELETE FROM postings WHERE place = $1 AND word = $2 AND last = $3",
                               {placeText, word, found.Text(0, 0)});
    // A chunk that lost its final id is simply gone, as WriteChunk needs at least one. Otherwise
    // it is stored again, under a smaller last if the greatest id was the one removed.
    if (!ids.empty()) {
        WriteChunk(connection, place, word, ids);
    }
}

// Deletes an entry and its postings, and returns it. RETURNING gives the old row in the same
// statement, so nothing has to be read beforehand. The caller supplies the transaction and holds
// the writer lock.
std::optional<Entry> PostgresStore::DeleteByPhone(PgConnection& connection, const std::string& phone)
{
    const PgResult deleted = connection.ExecutePrepared("delete_entry",
                                                        std::string("DELETE FROM entries WHERE phone = $1 RETURNING ") +
                                                            kEntryReadColumns + ", words, house_value, id",
                                                        {phone});
    if (deleted.Rows() == 0) {
        return std::nullopt;
    }
    const Entry entry = ReadEntry(deleted, 0);
    // After the entry's own columns come words, house_value and id, at offsets 0, 1 and 2.
    const std::int64_t id = deleted.Integer(0, kColumnAfterEntry + 2);
    // The keys are rebuilt from the stored words and house value, the same source IndexAllWords
    // uses, so they match what was indexed.
    const std::vector<std::string> keys =
        StoredKeyWords(deleted.Text(0, kColumnAfterEntry), deleted.Integer(0, kColumnAfterEntry + 1));
    // An entry with 4 keys has its id taken out of 12 lists, 4 for each of its three places.
    for (const std::int64_t place : PlaceIds(connection, entry)) {
        for (const std::string& word : keys) {
            RemoveFromPostings(connection, place, word, id);
        }
    }
    return entry;
}

// Finds an id that puts the entry at its place in sort key order. The neighbour below may have the
// same sort key, so a new entry lands after its equals. When no free id is left between the
// neighbours, a batch appends and puts the order right at Commit, while a single write renumbers
// at once.
std::int64_t PostgresStore::IdFor(PgConnection& connection, const std::string& sortKey)
{
    auto between = [&] {
        const PgResult rows = connection.ExecutePrepared(
            "neighbours",
            "SELECT (SELECT id FROM entries WHERE sort_key <= $1 ORDER BY sort_key DESC, id DESC LIMIT 1), "
            "(SELECT id FROM entries WHERE sort_key > $1 ORDER BY sort_key, id LIMIT 1)",
            {sortKey});
        auto id = [&](int column) {
            // NULL means there is no neighbour on that side: the entry comes first, last, or is
            // the only one.
            return rows.IsNull(0, column) ? std::nullopt : std::optional(rows.Integer(0, column));
        };
        return IdBetween(id(0), id(1));
    };
    // Once a batch has gone out of order, ids no longer follow the sort keys and the neighbours
    // tell nothing, so the search for a gap is skipped.
    if (!m_batch || !m_batch->m_unordered) {
        if (const std::optional<std::int64_t> id = between()) {
            return *id;
        }
    }
    if (m_batch) {
        // Also tells Put and Commit that postings are no longer kept up. Renumbering at each
        // crowded spot would rewrite the whole directory every time; this way it happens once.
        m_batch->m_unordered = true;
        return connection.Execute("SELECT coalesce(max(id), 0) + 1 FROM entries").Integer(0, 0);
    }
    Renumber(connection);
    // Relies on the fresh gaps: entries are now kOrderGap apart, so the same question finds room.
    // It has to be asked again because the neighbours' ids have changed.
    return *between();
}

// Adds an entry, replacing the one with the same phone, and returns whether one was replaced.
bool PostgresStore::Put(const Entry& entry)
{
    const EntryWords words = WordsOf(entry);
    if (m_batch && m_batch->Staged()) {
        m_batch->Stage(entry, words);
        // Staging looks for no earlier entry, so it reports no replacement.
        return false;
    }
    return Writing([&](PgConnection& connection) {
        // The old entry has to go first: phone is unique, so the insert would fail beside it, and
        // its id should not count as a neighbour in IdFor.
        const bool replaced = DeleteByPhone(connection, words.phone).has_value();
        const std::int64_t id = IdFor(connection, words.sortKey);
        connection.ExecutePrepared(
            "add_entry",
            std::string("INSERT INTO entries(id, ") + kEntryColumns +
                ") VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
            {std::to_string(id), entry.surname, entry.givenName, entry.street, entry.houseNumber,
             std::to_string(words.houseValue), entry.cap, entry.town, entry.province, entry.region, entry.prefix,
             entry.number, words.phone, entry.reverseConsent ? "true" : "false", words.sortKey, StoredWords(words)});
        // Tested after IdFor, which may just have set the flag. Postings written now would be
        // thrown away, since Commit then renumbers and indexes all entries anew.
        if (!m_batch || !m_batch->m_unordered) {
            const std::vector<std::string> keys = EntryKeyWords(words);
            for (const std::int64_t place : PlaceIds(connection, entry)) {
                for (const std::string& word : keys) {
                    AddToPostings(connection, place, word, id);
                }
            }
        }
        return replaced;
    });
}

// Uses InTransaction rather than Writing, because Writing would wait for the lock while this must
// answer at once.
std::optional<Removal> PostgresStore::Remove(std::string_view phoneText)
{
    const std::string digits = PhoneDigits(phoneText);
    if (digits.empty()) {
        return std::nullopt;
    }
    return InTransaction([&](PgConnection& connection) -> std::optional<Removal> {
        if (connection.Execute(kTryWriterLock).Text(0, 0) != "t") {
            throw StoreError("\xC3\xA8 in corso un'importazione in " + LocationForMessages(m_uri) +
                             ": nulla \xC3\xA8 stato cancellato; riprovare quando \xC3\xA8 finita");
        }
        // An unknown number is no error: the transaction commits with nothing changed and the
        // caller gets no Removal.
        std::optional<Entry> entry = DeleteByPhone(connection, digits);
        if (!entry) {
            return std::nullopt;
        }
        return Removal {std::move(*entry)};
    });
}

// Gives every entry a new id in sort key order with even gaps, by moving all rows to the staged
// table and loading them back. The postings are emptied because they hold the old ids; places keep
// their rows and ids.
void PostgresStore::Renumber(PgConnection& connection)
{
    // Deletes, not TRUNCATE: searches go on reading the old rows until the commit instead of waiting for it.
    connection.Execute(kStagedTable);
    // The old id serves as seq, so entries with equal sort keys keep their present order, and
    // those a batch appended come after their equals.
    connection.ExecuteUnbounded((std::string("INSERT INTO staged(seq, ") + kEntryColumns + ") SELECT id, " +
                                 kEntryColumns + " FROM entries;\nDELETE FROM entries;\nDELETE FROM postings;")
                                    .c_str());
    LoadStaged(connection);
}

// Fills the directory from the staged table, which must exist in this transaction while entries
// and postings are empty. Places come before words, because IndexAllWords looks up every place id
// that LoadPlaces collected.
void PostgresStore::LoadStaged(PgConnection& connection)
{
    // Ids are multiples of kOrderGap: the first entry gets one gap, the third three. The unused
    // numbers between them are what IdFor hands out later.
    connection.ExecuteUnbounded((std::string("INSERT INTO entries(id, ") + kEntryColumns +
                                 ") SELECT row_number() OVER (ORDER BY sort_key, seq) * " + std::to_string(kOrderGap) +
                                 ", " + kEntryColumns + " FROM staged;\nDROP TABLE staged;")
                                    .c_str());
    std::map<PlaceName, std::int64_t> placeIds;
    LoadPlaces(connection, placeIds);
    IndexAllWords(connection, placeIds);
    // Run inside the transaction, so the first searches after the commit are planned with figures
    // for the new contents.
    connection.ExecuteUnbounded("ANALYZE entries, places, place_words, postings");
}

// Stores the places and resolving words of all entries and fills ids for each of those places.
void PostgresStore::LoadPlaces(PgConnection& connection, std::map<PlaceName, std::int64_t>& ids)
{
    // DISTINCT leaves one row for each combination, far fewer than one for each entry.
    const PgResult triples = connection.Execute("SELECT DISTINCT town, province, region FROM entries");
    // The set drops repeats across the rows: a region with a hundred towns appears in many triples
    // but is sent once.
    std::set<PlaceName> places;
    for (int row = 0; row < triples.Rows(); ++row) {
        Entry entry;
        entry.town = triples.Text(row, 0);
        entry.province = triples.Text(row, 1);
        entry.region = triples.Text(row, 2);
        for (PlaceName& place : PlacesOf(entry)) {
            places.insert(std::move(place));
        }
    }
    // All at once, through COPY: a directory holds thousands of towns.
    PgCopyRows rows;
    for (const PlaceName& place : places) {
        rows.Text(std::string(1, place.kind)).Text(place.name);
        rows.EndRow();
    }
    connection.Execute("CREATE TEMP TABLE new_places(kind text, name text) ON COMMIT DROP");
    connection.Copy("COPY new_places FROM STDIN", rows.Rows());
    // After a renumbering most places are already there; they are left alone and keep their ids.
    connection.Execute("INSERT INTO places(kind, name) SELECT kind, name FROM new_places ON CONFLICT DO NOTHING;");
    connection.Execute("DROP TABLE new_places");
    // Read back as a whole, because the insert would return no id for a place it skipped.
    const PgResult known = connection.Execute("SELECT kind, name, id FROM places");
    rows.Clear();
    for (int row = 0; row < known.Rows(); ++row) {
        // kind is stored as a text of one character, so its front is the tag.
        const PlaceName place {known.Text(row, 0).front(), known.Text(row, 1)};
        // A place that no entry uses any more stays in the table but is not needed here.
        if (places.contains(place)) {
            const std::int64_t id = known.Integer(row, 2);
            ids.emplace(place, id);
            for (const std::string& word : ResolvingWords(place)) {
                rows.Text(word).Integer(id);
                rows.EndRow();
            }
        }
    }
    connection.Execute("CREATE TEMP TABLE new_place_words(word text, place bigint) ON COMMIT DROP");
    connection.Copy("COPY new_place_words FROM STDIN", rows.Rows());
    // DISTINCT handles a word repeated within one name, and ON CONFLICT the words stored by an
    // earlier load.
    connection.Execute(
        "INSERT INTO place_words(word, place) SELECT DISTINCT word, place FROM new_place_words "
        "ON CONFLICT DO NOTHING");
    connection.Execute("DROP TABLE new_place_words");
}

// Builds the postings of all entries in two passes: chunks are gathered while entries are read by
// id and parked in a temporary table, then written to postings in key order. The map must hold
// every place of every entry.
void PostgresStore::IndexAllWords(PgConnection& connection, const std::map<PlaceName, std::int64_t>& placeIds)
{
    connection.Execute(
        "CREATE TEMP TABLE unsorted_chunks(place bigint, word text COLLATE \"C\", last bigint, ids bytea) "
        "ON COMMIT DROP");
    // Chunks leave a few megabytes at a time, between two fetches of a cursor, when the connection is free.
    PgCopyRows rows;
    // Both lambdas below reach this pointer by reference through send, so changing it later turns
    // the same code towards the postings table.
    const char* copy = "COPY unsorted_chunks FROM STDIN";
    auto send = [&] {
        if (rows.Size() > 0) {
            connection.Copy(copy, rows.Rows());
            rows.Clear();
        }
    };
    // Receives each finished chunk, which must not be empty because its greatest id becomes last.
    auto toRows = [&](std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids) {
        rows.Integer(place).Text(word).Integer(ids.back()).Bytes(EncodeIds(ids));
        rows.EndRow();
        if (rows.Size() >= kCopyBytes) {
            send();
        }
    };
    bool split = false;
    {
        // The inner block ends the gatherer's life before the second pass starts; only split is
        // carried out of it.
        PostingGatherer gatherer(toRows);
        // Reading by id makes every list of ids grow in rising order, as chunks require. The
        // cursor keeps the client from holding all entries in memory at once.
        connection.Execute(
            "DECLARE keyed NO SCROLL CURSOR FOR "
            "SELECT id, town, province, region, words, house_value FROM entries ORDER BY id");
        const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM keyed";
        std::vector<std::int64_t> places;
        // Starts with the full count to enter the loop, and stops after the first short fetch.
        // 45,000 entries take fetches of 20,000, 20,000 and 5,000; exactly 40,000 take a third,
        // empty one.
        for (int fetchedRows = kFetchRows; fetchedRows == kFetchRows;) {
            const PgResult fetched = connection.Execute(fetch);
            fetchedRows = fetched.Rows();
            for (int row = 0; row < fetchedRows; ++row) {
                Entry entry;
                entry.town = fetched.Text(row, 1);
                entry.province = fetched.Text(row, 2);
                entry.region = fetched.Text(row, 3);
                places.clear();
                for (const PlaceName& place : PlacesOf(entry)) {
                    // at() throws for a place that LoadPlaces did not record, rather than indexing
                    // the entry under a wrong id.
                    places.push_back(placeIds.at(place));
                }
                gatherer.Add(places, StoredKeyWords(fetched.Text(row, 4), fetched.Integer(row, 5)),
                             fetched.Integer(row, 0));
            }
        }
        connection.Execute("CLOSE keyed");
        // Finish passes on the chunks still being gathered, send then flushes the last partial
        // buffer. Both must be done before the temporary table is read below, and Split is asked
        // only afterwards.
        gatherer.Finish();
        send();
        split = gatherer.Split();
    }
    if (!split) {
        // No list was broken up, so the chunks are final and the server copies them itself,
        // without sending them through this program again.
        connection.ExecuteUnbounded(
            "INSERT INTO postings(place, word, last, ids) "
            "SELECT place, word, last, ids FROM unsorted_chunks ORDER BY place, word, last");
    } else {
        // In key order at last, the short chunks the memory bound left are joined up again.
        copy = "COPY postings FROM STDIN";
        // Uses the same toRows, which now writes to postings.
        ChunkJoiner joiner(toRows);
        // Ordering by last within a key brings neighbouring chunks one after the other with rising
        // ids, so they can be joined end to end.
        connection.Execute(
            "DECLARE sorted NO SCROLL CURSOR FOR "
            "SELECT place, word, ids FROM unsorted_chunks ORDER BY place, word, last");
        const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM sorted";
        for (int fetchedRows = kFetchRows; fetchedRows == kFetchRows;) {
            const PgResult fetched = connection.Execute(fetch);
            fetchedRows = fetched.Rows();
            for (int row = 0; row < fetchedRows; ++row) {
                joiner.Add(fetched.Integer(row, 0), fetched.Text(row, 1), fetched.Bytes(row, 2));
            }
        }
        connection.Execute("CLOSE sorted");
        // Hands over the chunk still being joined, after which send flushes what is left.
        joiner.Finish();
        send();
    }
    connection.Execute("DROP TABLE unsorted_chunks");
}

// PostgreSQL reuses a deleted row's space when it vacuums the table: no
// waiting read keeps the file's copy from the service's searches.
bool PostgresStore::FinishOverwrites(std::chrono::steady_clock::time_point)
{
    return true;
}

// Counts the entries table only, so rows a batch has staged are not included until it commits.
std::int64_t PostgresStore::Count()
{
    return m_pool.Run(
        [](PgConnection& connection) { return connection.Execute("SELECT count(*) FROM entries").Integer(0, 0); });
}

// A table of its own, like the SQLite store's: its absence is the mark of
// real entries, so directories made before it need no change.
void PostgresStore::MarkAsDemo()
{
    // Inside a batch the mark commits or disappears with the batch's entries. Each call adds a
    // row, which does no harm as IsDemo asks only whether the table exists.
    Writer().ExecuteScript(
        "CREATE TABLE IF NOT EXISTS demo(note text NOT NULL);\n"
        "INSERT INTO demo(note) VALUES ('Le voci sono inventate: rubricon-directory demo');\n");
}

// to_regclass turns a missing table into NULL, so a directory without the mark answers false
// instead of raising an error.
bool PostgresStore::IsDemo()
{
    return m_pool.Run([](PgConnection& connection) {
        return connection.Execute("SELECT to_regclass('demo') IS NOT NULL").Text(0, 0) == "t";
    });
}

} // namespace rubricon::directory

#include "directory/store/sqlite_store.h"

#include "directory/store/entry_columns.h"
#include "directory/store/import_mark.h"
#include "directory/store/search_terms.h"
#include "directory/store/search_words.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace rubricon::directory {

namespace {

// How long a batch's commit waits for older reads before it leaves the log
// to be emptied by a later write.
constexpr std::chrono::seconds kBatchLogWait {30};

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

// Every word of an entry under every word of its place: a search reads the
// entries of one place word whose word starts with the typed text, in reply
// order, without touching the rest of the directory.
std::string WordsTable(const std::string& name)
{
    return "CREATE TABLE " + name + R"sql((
    place TEXT NOT NULL,
    word TEXT NOT NULL,
    id INTEGER NOT NULL,
    PRIMARY KEY (place, word, id)
) WITHOUT ROWID;
)sql";
}

// Where a new entry goes among the others, found by its sort key.
constexpr const char* kOrderIndex = "CREATE INDEX entries_order ON entries(sort_key);\n";

constexpr const char* kEntryColumns =
    "surname, given_name, street, house_number, house_value, cap, town, province, "
    "region, prefix, number, phone, reverse_consent, sort_key";

// The ids of one place word's entries having a word in [?2, ?3), in reply order, after ?4;
// the house number ?6 (0: any) is compared here, as most entries of a street fail it.
constexpr const char* kFindIds =
    "SELECT w.id FROM entry_words w JOIN entries e ON e.id = w.id WHERE w.place = ?1 AND w.word >= ?2 "
    "AND w.word < ?3 AND w.id > ?4 AND (?6 = 0 OR e.house_value = ?6) ORDER BY w.id LIMIT ?5";

// Column tags in front of each indexed word, so one key holds the words of every column.
constexpr char kSurnameTag = 's';
constexpr char kGivenNameTag = 'g';
constexpr char kStreetTag = 'v';

// Every (place word, tagged word) key an entry is found by, each once.
std::vector<std::pair<std::string, std::string>> WordKeys(const EntryWords& words)
{
    std::vector<std::string> tagged;
    for (const auto& [tag, column] :
         {std::pair {kSurnameTag, &words.surname}, std::pair {kGivenNameTag, &words.givenName},
          std::pair {kStreetTag, &words.street}}) {
        for (const std::string& word : *column) {
            tagged.push_back(tag + word);
        }
    }
    std::sort(tagged.begin(), tagged.end());
    tagged.erase(std::unique(tagged.begin(), tagged.end()), tagged.end());
    std::vector<std::string> places = words.place;
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& place : places) {
        for (const std::string& word : tagged) {
            keys.emplace_back(place, word);
        }
    }
    return keys;
}

bool BeginsSomeWord(const std::string& typed, const std::vector<std::string>& words)
{
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) { return word.starts_with(typed); });
}

bool BeginSomeWords(const std::vector<std::string>& typed, const std::vector<std::string>& words)
{
    return std::all_of(typed.begin(), typed.end(),
                       [&](const std::string& word) { return BeginsSomeWord(word, words); });
}

bool AllAmong(const std::vector<std::string>& typed, const std::vector<std::string>& words)
{
    return std::all_of(typed.begin(), typed.end(), [&](const std::string& word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    });
}

// Every typed word is a word of the town, or every one a word of the region,
// or all of them together are the province code: "Reggio Emilia" finds Reggio nell'Emilia.
bool InPlace(const std::vector<std::string>& place, const Entry& entry)
{
    std::string province;
    for (const std::string& word : place) {
        province += word;
    }
    return AllAmong(place, IndexWords(entry.town)) || AllAmong(place, IndexWords(entry.region)) ||
           PlaceKey(entry.province) == province;
}

bool Matches(const SearchTerms& terms, const Entry& entry, std::int64_t houseValue)
{
    if (terms.houseNumber != 0 && houseValue != terms.houseNumber) {
        return false;
    }
    if (!terms.surname.empty() && !BeginSomeWords(terms.surname, IndexWords(entry.surname))) {
        return false;
    }
    if (!terms.givenName.empty() && !BeginSomeWords(terms.givenName, IndexWords(entry.givenName))) {
        return false;
    }
    if (!terms.street.empty() || !terms.streetKinds.empty()) {
        const std::vector<std::string> street = IndexWords(entry.street);
        if (!BeginSomeWords(terms.street, street) || !BeginSomeWords(terms.streetKinds, street)) {
            return false;
        }
    }
    return InPlace(terms.place, entry);
}

// The typed word whose matches are read from the index, tagged with its column:
// the longest, as it begins the fewest words.
std::string LeadingWord(const SearchTerms& terms)
{
    std::string best;
    for (const auto& [tag, column] :
         {std::pair {kSurnameTag, &terms.surname}, std::pair {kGivenNameTag, &terms.givenName},
          std::pair {kStreetTag, &terms.street}}) {
        for (const std::string& word : *column) {
            if (word.size() + 1 > best.size()) {
                best = tag + word;
            }
        }
    }
    return best;
}

// The place words an entry of the place must have one of: the longest typed
// word of the town, of the region, and the province code.
std::vector<std::string> PlaceWords(const std::vector<std::string>& place)
{
    const std::string& longest =
        *std::max_element(place.begin(), place.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::string province = "p";
    for (const std::string& word : place) {
        province += word;
    }
    return {"t" + longest, "r" + longest, province};
}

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
          deleteWord(db, "DELETE FROM entry_words WHERE place = ?1 AND word = ?2 AND id = ?3"),
          deleteEntry(db, "DELETE FROM entries WHERE id = ?1"),
          insertEntry(db, std::string("INSERT INTO entries(") + kEntryColumns +
                              ", id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"),
          insertWord(db, "INSERT OR IGNORE INTO entry_words(place, word, id) VALUES(?1, ?2, ?3)")
    {
    }

    Statement findId;
    Statement findBefore;
    Statement findAfter;
    Statement findLast;
    Statement readEntry;
    Statement deleteWord;
    Statement deleteEntry;
    Statement insertEntry;
    Statement insertWord;
};

struct SqliteStore::FindStatements {
    explicit FindStatements(SqliteDb& db)
        : ids(db, kFindIds),
          // The house number is compared before any text is read: most entries of a street fail it.
          entry(db, std::string("SELECT ") + kEntryReadColumns +
                        ", house_value FROM entries WHERE id = ?1 AND (?2 = 0 OR house_value = ?2)"),
          begin(db, "BEGIN"), end(db, "COMMIT")
    {
    }

    Statement ids;
    Statement entry;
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
    const std::string schema = "BEGIN;\n" + EntriesTable("entries") + WordsTable("entry_words") + kOrderIndex +
                               "PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion) + ";\nCOMMIT;\n";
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
    for (const auto& [place, word] : WordKeys(WordsOf(entry))) {
        writes.deleteWord.Reset();
        writes.deleteWord.Bind(1, place).Bind(2, word).Bind(3, id).Step();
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

SearchResult SqliteStore::Find(const SearchTerms& terms, std::size_t limit)
{
    FindStatements& finds = Finds();
    const ReadSnapshot snapshot(finds.begin, finds.end);
    const std::string from = LeadingWord(terms);
    const std::string to = from + "{"; // past every word that starts with from: words are [0-9a-z]
    const std::vector<std::string> places = PlaceWords(terms.place);
    SearchResult result;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    // Ids of one place word come in reply order; read a few, and more only when
    // the other words turn most of them away.
    std::int64_t reading = static_cast<std::int64_t>(limit) + 1;
    for (;;) {
        std::vector<std::int64_t> ids;
        // Up to here every place word's ids were read: the ones beyond may miss some in between.
        std::optional<std::int64_t> complete;
        for (const std::string& place : places) {
            Statement& find = finds.ids;
            find.Reset();
            find.Bind(1, place).Bind(2, from).Bind(3, to).Bind(4, after).Bind(5, reading).Bind(6, terms.houseNumber);
            std::int64_t read = 0;
            while (find.Step()) {
                ids.push_back(find.Integer(0));
                ++read;
            }
            find.Reset();
            if (read == reading) {
                complete = std::min(complete.value_or(ids.back()), ids.back());
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const std::int64_t id : ids) {
            if (complete && id > *complete) {
                break;
            }
            Statement& read = finds.entry;
            read.Reset();
            read.Bind(1, id).Bind(2, terms.houseNumber);
            if (read.Step()) {
                Entry entry = ReadEntry(read);
                if (Matches(terms, entry, read.Integer(kColumnAfterEntry))) {
                    if (result.entries.size() == limit) {
                        result.cut = true;
                        read.Reset();
                        return result;
                    }
                    result.entries.push_back(std::move(entry));
                }
            }
            // A statement left mid-way would hold its read snapshot.
            read.Reset();
        }
        if (!complete) {
            return result;
        }
        after = *complete;
        reading *= 4;
    }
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
        "DROP TABLE entry_words;\n"
        "DROP TABLE temp.renumbered;\n"
        "ALTER TABLE entries_renumbered RENAME TO entries;\n" +
        kOrderIndex + WordsTable("entry_words");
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
    // Written in any order into a plain table, then sorted once into the index:
    // far cheaper than keeping the index in order entry by entry.
    m_db.Execute("CREATE TEMP TABLE unsorted_words(place TEXT, word TEXT, id INTEGER)");
    {
        Statement entries(m_db, std::string("SELECT ") + kEntryReadColumns + ", id FROM entries");
        Statement insert(m_db, "INSERT INTO temp.unsorted_words(place, word, id) VALUES(?1, ?2, ?3)");
        while (entries.Step()) {
            const std::int64_t id = entries.Integer(kColumnAfterEntry);
            for (const auto& [place, word] : WordKeys(WordsOf(ReadEntry(entries)))) {
                insert.Reset();
                insert.Bind(1, place).Bind(2, word).Bind(3, id).Step();
            }
        }
    }
    const std::string sql =
        "INSERT INTO entry_words(place, word, id) "
        "SELECT place, word, id FROM temp.unsorted_words ORDER BY place, word, id;\n"
        "DROP TABLE temp.unsorted_words;\n";
    m_db.Execute(sql.c_str());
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
    if (m_batch && m_batch->m_unordered) {
        return replaced;
    }
    for (const auto& [place, word] : WordKeys(words)) {
        writes.insertWord.Reset();
        writes.insertWord.Bind(1, place).Bind(2, word).Bind(3, id).Step();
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

/*
 * Builds a directory database in an earlier table layout, as an SQLite file or in PostgreSQL, and
 * checks the replies given from a store that holds its rows. EarlierRows supplies both the entries
 * and the derived values the layout stores beside them, so the writers insert finished values and
 * compute almost nothing. Either writer can take those rows, and ExpectRepliesOfEarlierRows then
 * asks a RequestRouter over a DirectoryStore for them. Its expected texts are written out by hand
 * from the same rows, so a change to a row, or to the order of the rows, must be matched there.
 */
#include "earlier_layout.h"

#include "directory/service/request_router.h"
#include "directory/store/pg_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace rubricon::directory::test {

namespace {

// The script ends inside an open transaction, so whoever runs it must send COMMIT after adding the
// rows. No constraint ties entry_words to entries: a row's words belong to it only because their
// rowid equals its id. Two rows with the same phone make the insert fail, as the column is UNIQUE.
constexpr const char* kEarlierSchema = R"sql(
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
BEGIN;
)sql";

// The first PostgreSQL layout, as that version made it.
constexpr const char* kEarlierPostgresSchema = R"sql(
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

// Accepts the two results that mean success here: SQLITE_OK from exec and prepare, SQLITE_DONE
// from stepping an INSERT. SQLITE_ROW would throw as well. The message is read from the
// connection, so db must still be open.
void Check(sqlite3* db, int result)
{
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        throw std::runtime_error(std::string("earlier layout file: ") + sqlite3_errmsg(db));
    }
}

} // namespace

// Each row holds the entry, its phone, house value and sort key, then the words for surname, given
// name, street and place. The phone is prefix and number joined, "06" and "1111111" giving
// "061111111"; house number "3/B" has the value 3. Sort keys are lower case without accents or
// apostrophes, so D'Amico Niccolò becomes "damico niccolo". Place words carry a letter for their
// kind: p for province, t for each word of the town, r for region, as in "pve tsan tdona tdi
// tpiave rveneto".
std::vector<EarlierRow> EarlierRows()
{
    // The order matters: the two Rossi Mario rows share a sort key, and Verdi comes before the
    // Rossi of the same street although it sorts after him. The replies expected below depend on
    // both.
    return {
        {{"Verdi", "Giuseppe", "Via Roma", "5", "00184", "Roma", "RM", "Lazio", "06", "1111111", true},
         "061111111",
         5,
         "verdi giuseppe",
         {"verdi", "giuseppe", "via roma", "prm troma rlazio"}},
        {{"Rossi", "Mario", "Via Roma", "12", "00184", "Roma", "RM", "Lazio", "06", "2222222", false},
         "062222222",
         12,
         "rossi mario",
         {"rossi", "mario", "via roma", "prm troma rlazio"}},
        {{"D'Amico", "Niccol\xC3\xB2", "Via dell'Orto", "7", "30027", "San Don\xC3\xA0 di Piave", "VE", "Veneto",
          "0421", "555123", true},
         "0421555123",
         7,
         "damico niccolo",
         {"damico d amico", "niccolo", "via dellorto dell orto", "pve tsan tdona tdi tpiave rveneto"}},
        {{"Rossi", "Anna", "Via Appia", "3/B", "00183", "Roma", "RM", "Lazio", "06", "4444444", true},
         "064444444",
         3,
         "rossi anna",
         {"rossi", "anna", "via appia", "prm troma rlazio"}},
        {{"Rossi", "Mario", "Piazza Navona", "1", "00186", "Roma", "RM", "Lazio", "06", "3333333", true},
         "063333333",
         1,
         "rossi mario",
         {"rossi", "mario", "piazza navona", "prm troma rlazio"}},
    };
}

// The path must not already hold these tables, because the schema creates them without IF NOT
// EXISTS. A failed open, statement or step throws std::runtime_error.
void WriteEarlierLayoutFile(const std::string& path, const std::vector<EarlierRow>& rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it has to be closed; closing
        // a null one does nothing.
        sqlite3_close(db);
        throw std::runtime_error("earlier layout file: cannot open " + path);
    }
    try {
        Check(db, sqlite3_exec(db, kEarlierSchema, nullptr, nullptr, nullptr));
        sqlite3_stmt* entry = nullptr;
        Check(db, sqlite3_prepare_v2(db,
                                     "INSERT INTO entries(id, surname, given_name, street, house_number, house_value, "
                                     "cap, town, province, region, prefix, number, phone, reverse_consent, sort_key) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                                     -1, &entry, nullptr));
        sqlite3_stmt* words = nullptr;
        Check(db, sqlite3_prepare_v2(db,
                                     "INSERT INTO entry_words(rowid, surname, given_name, street, place) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5)",
                                     -1, &words, nullptr));
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a binding does not depend on how
        // long the string lives. The byte length is passed, which counts an accented UTF-8 letter
        // as two.
        const auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
            sqlite3_bind_text(statement, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        };
        std::int64_t id = 0;
        for (const EarlierRow& row : rows) {
            // Ids run from 1 in the order of the rows, and the same id becomes the rowid in
            // entry_words below.
            ++id;
            const Entry& e = row.entry;
            // A statement that has been stepped must be reset before it takes new bindings. Reset
            // keeps the old values, but every parameter is bound again for each row.
            sqlite3_reset(entry);
            sqlite3_bind_int64(entry, 1, id);
            text(entry, 2, e.surname);
            text(entry, 3, e.givenName);
            text(entry, 4, e.street);
            text(entry, 5, e.houseNumber);
            sqlite3_bind_int64(entry, 6, row.houseValue);
            text(entry, 7, e.cap);
            text(entry, 8, e.town);
            text(entry, 9, e.province);
            text(entry, 10, e.region);
            text(entry, 11, e.prefix);
            text(entry, 12, e.number);
            text(entry, 13, row.phone);
            sqlite3_bind_int64(entry, 14, e.reverseConsent ? 1 : 0);
            text(entry, 15, row.sortKey);
            Check(db, sqlite3_step(entry));
            sqlite3_reset(words);
            sqlite3_bind_int64(words, 1, id);
            for (int column = 0; column < 4; ++column) {
                // Parameter 1 is the rowid, so words[0], the surname, goes to parameter 2 and
                // words[3], the place, to parameter 5.
                text(words, column + 2, row.words[column]);
            }
            Check(db, sqlite3_step(words));
        }
        sqlite3_finalize(entry);
        sqlite3_finalize(words);
        // Closes the transaction that the schema script opened; without it the tables and rows
        // would not be kept.
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

// The id is left out of the INSERT because the table generates it, so ids follow the order of the
// rows. Values travel as text, the consent as "true" or "false". The street words are stored
// twice: alone in street_words, and joined with the other three in the text that becomes the
// tsvector. The 'simple' configuration does no stemming, so "prm" and "troma" stay whole.
void WriteEarlierPostgresLayout(const std::string& uri, const std::vector<EarlierRow>& rows)
{
    PgConnection connection(uri, std::chrono::seconds(30));
    connection.ExecuteScript(kEarlierPostgresSchema);
    for (const EarlierRow& row : rows) {
        const Entry& e = row.entry;
        connection.Execute(
            "INSERT INTO entries(surname, given_name, street, house_number, house_value, cap, town, province, "
            "region, prefix, number, phone, reverse_consent, sort_key, street_words, words) "
            "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, to_tsvector('simple', $16))",
            {e.surname, e.givenName, e.street, e.houseNumber, std::to_string(row.houseValue), e.cap, e.town, e.province,
             e.region, e.prefix, e.number, row.phone, e.reverseConsent ? "true" : "false", row.sortKey, row.words[2],
             row.words[0] + " " + row.words[1] + " " + row.words[2] + " " + row.words[3]});
    }
}

// The store must hold the rows of EarlierRows and no others that match these requests, since whole
// reply bodies are compared.
void ExpectRepliesOfEarlierRows(DirectoryStore& store)
{
    ServiceMetrics metrics;
    RequestRouter router(store, ServiceSettings("1.0"), metrics);
    struct Case {
        const char* name;
        const char* target;
        std::string reply;
    };
    const std::string rossiAnna = "Rossi Anna - Via Appia 3/B - 00183 Roma (RM) - 06 4444444";
    const std::string rossiMarioFirst = "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 2222222";
    const std::string rossiMarioSecond = "Rossi Mario - Piazza Navona 1 - 00186 Roma (RM) - 06 3333333";
    const std::string verdi = "Verdi Giuseppe - Via Roma 5 - 00184 Roma (RM) - 06 1111111";
    // Anna leads the Rossi replies by sort key, then the two Marios follow in the order they were
    // inserted. Stored UTF-8 comes back as single bytes, C3 B2 as F2. With nc=0 both Via Roma
    // entries are expected, while nc=5 leaves only Verdi and drops number 12.
    const Case cases[] = {
        {"same names in arrival order", "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma",
         rossiAnna + "~~~~" + rossiMarioFirst + "~~~~" + rossiMarioSecond},
        {"non-ASCII bytes", "/api/api.php?s=1&cognome=DAmico&nome=&dove=VE",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123"},
        {"street in name order", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=0",
         rossiMarioFirst + "~~~~" + verdi},
        {"house number kept", "/api/api.php?s=2&dove=Lazio&indirizzo=Via+Roma&nc=5", verdi},
        {"nothing", "/api/api.php?s=1&cognome=Bianchi&nome=&dove=Roma", "NORES"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = router.Answer(c.target);
        EXPECT_EQ(reply.status, 200u) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }

    // This number belongs to the one row without reverse consent, so a reverse lookup must answer
    // as if nothing were found, although the search by name above does show it.
    const std::string refused = router.Answer("/it/italy/Inverse.aspx?qPhone=06+2222222").body;
    EXPECT_NE(refused.find("Non ci sono risultati"), std::string::npos) << refused;
    const std::string consenting = router.Answer("/it/italy/Inverse.aspx?qPhone=0421+555123").body;
    EXPECT_NE(consenting.find("D'Amico Niccol\xF2"), std::string::npos) << consenting;
    EXPECT_NE(consenting.find("Tel. 0421 555123"), std::string::npos) << consenting;
}

} // namespace rubricon::directory::test

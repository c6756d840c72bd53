#include "earlier_layout.h"

#include <sqlite3.h>

#include <stdexcept>

namespace rubricon::directory::test {

namespace {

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

void Check(sqlite3* db, int result)
{
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        throw std::runtime_error(std::string("earlier layout file: ") + sqlite3_errmsg(db));
    }
}

} // namespace

std::vector<EarlierRow> EarlierRows()
{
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

void WriteEarlierLayoutFile(const std::string& path, const std::vector<EarlierRow>& rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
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
        const auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
            sqlite3_bind_text(statement, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        };
        std::int64_t id = 0;
        for (const EarlierRow& row : rows) {
            ++id;
            const Entry& e = row.entry;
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
                text(words, column + 2, row.words[column]);
            }
            Check(db, sqlite3_step(words));
        }
        sqlite3_finalize(entry);
        sqlite3_finalize(words);
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

} // namespace rubricon::directory::test

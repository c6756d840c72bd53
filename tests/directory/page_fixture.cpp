/*
 * Builds the entries that strain the public pages and stores them in a directory file that already
 * exists. Three functions make the sets in memory, as UTF-8, and AddPageEntries writes them all in
 * one batch, so tests can also call the set functions for the values they expect to see.
 */
#include "page_fixture.h"

#include "directory/service/request_router.h"
#include "directory/store/sqlite_store.h"
#include "engine/text/cp1252.h"

namespace rubricon::directory::test {

std::vector<Entry> HostileEntries()
{
    std::string everyByte;
    // The counter is an int because a one-byte counter could never pass 0xFF, and the loop would
    // not end.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    return {
        {"<script>alert(1)</script>", "\"Mario\" 'Bob'", "javascript:alert(1)", "1\"><b>x</b>", "00185", "Roma", "RM",
         "Lazio", "06", "5550001", true},
        {"Tutti", Cp1252ToUtf8(everyByte), "Via Roma", "<i>", "00185", "Roma", "RM", "Lazio", "06", "5550002", true},
    };
}

Entry CardEntry()
{
    return {"D'Al\xC3\xB2, Rossi; & C.",
            "Niccol\xC3\xB2",
            "Via dell'Orto, scala B; interno 3",
            "7/A",
            "30027",
            "San Don\xC3\xA0 di Piave",
            "VE",
            "Veneto",
            "0421",
            "555777",
            true};
}

std::vector<Entry> CrowdEntries()
{
    std::vector<Entry> crowd;
    // The bound is inclusive, which gives one entry more than kMaxRecords. House number and phone
    // change with i to keep the entries distinct.
    for (std::size_t i = 0; i <= kMaxRecords; ++i) {
        crowd.push_back({"Bianchi", "Ugo", "Via Po", std::to_string(i + 1), "10124", "Torino", "TO", "Piemonte", "011",
                         std::to_string(7000000 + i), true});
    }
    return crowd;
}

void AddPageEntries(const std::string& path)
{
    SqliteStore store(path, SqliteDb::Mode::existing);
    const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
    for (const std::vector<Entry>& entries : {HostileEntries(), std::vector<Entry> {CardEntry()}, CrowdEntries()}) {
        for (const Entry& entry : entries) {
            store.Put(entry);
        }
    }
    batch->Commit();
}

} // namespace rubricon::directory::test

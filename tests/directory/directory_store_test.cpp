#include "directory/store/directory_store.h"

#include "directory/fill/demo_directory.h"
#include "directory/service/request_router.h"
#include "directory/service/reverse_pages.h"
#include "directory/service/service_text.h"
#include "directory/store/open_store.h"
#include "directory/store/pg_connection.h"
#include "directory_fixture.h"
#include "loopback.h"
#include "postgres_server.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ReadWholeFile;

std::vector<std::string> Phones(const SearchResult& result)
{
    std::vector<std::string> phones;
    for (const Entry& entry : result.entries) {
        phones.push_back(entry.prefix + " " + entry.number);
    }
    return phones;
}

// The fixture directory in each store, opened the way the service opens it.
class DirectoryStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        if (GetParam() == StoreKind::postgres && !PostgresServer::Available()) {
            GTEST_SKIP() << PostgresServer::MissingMessage();
        }
        directory.emplace(GetParam());
        store = OpenStore(directory->Location(), StoreMode::read);
    }

    std::optional<FixtureDirectory> directory;
    std::unique_ptr<DirectoryStore> store;
};

TEST_P(DirectoryStoreTest, NameSearchMatchesWordPrefixesInAPlace)
{
    struct Case {
        const char* name;
        NameQuery query;
        std::vector<std::string> phones;
    };
    const Case cases[] = {
        {"surname in a town, sorted by name", {"rossi", "", "Roma"}, {"06 7654321", "06 1234567"}},
        {"given name narrows", {"ROSSI", "mario", "roma"}, {"06 1234567"}},
        {"second given name is a word too", {"Rossi", "Maria", "Roma"}, {"06 7654321"}},
        {"surname prefix", {"Ross", "", "Roma"}, {"06 7654321", "06 1234567"}},
        {"prefix reaches longer surnames", {"Rossi", "", "Milano"}, {"02 1112223", "02 9988776"}},
        {"word inside the name is no prefix", {"ossi", "", "Roma"}, {}},
        {"region", {"Rossi", "", "Lazio"}, {"06 7654321", "06 1234567"}},
        {"province code in any case", {"rossi", "", "rm"}, {"06 7654321", "06 1234567"}},
        {"place with blanks around it", {"Rossi", "Mario", " Roma "}, {"06 1234567"}},
        {"apostrophe removed by the program", {"DAmico", "", "San Dona di Piave"}, {"0421 555123"}},
        {"apostrophe and accents kept", {"d'amico", "niccol\xC3\xB2", "SAN DON\xC3\x80 DI PIAVE"}, {"0421 555123"}},
        {"the part after the apostrophe", {"Amico", "Nicc", "VE"}, {"0421 555123"}},
        {"two-word surname", {"De Luca", "", "RE"}, {"0522 123456"}},
        {"town by its usual short name", {"De Luca", "", "Reggio Emilia"}, {"0522 123456"}},
        {"town with its apostrophe removed", {"Luca", "", "Reggio nellEmilia"}, {"0522 123456"}},
        {"business name", {"pasticceria aurora", "", "Bologna"}, {"051 2345678"}},
        {"business by a later word", {"Aurora", "", "Emilia Romagna"}, {"051 2345678"}},
        {"bilingual town, either name", {"Nero", "", "Bozen"}, {"0471 112233"}},
        {"accent-free spelling of the region", {"caffe", "", "Sudtirol"}, {"0471 112233"}},
        {"other town", {"Rossi", "", "Napoli"}, {}},
        {"place is a part of a word only", {"Rossi", "", "Rom"}, {}},
        {"town and region words mixed", {"Rossi", "", "Roma Lazio"}, {}},
        {"province code split in two", {"Rossi", "", "R M"}, {"06 7654321", "06 1234567"}},
        {"search syntax as a name", {"Rossi\" OR \"a", "", "Roma"}, {}},
        {"query syntax of the other store", {"Rossi':* | 'a", "", "Roma | Milano"}, {}},
        {"no surname words", {"' '", "", "Roma"}, {}},
        {"no place words", {"Rossi", "", "+"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult result = store->FindByName(c.query, 10);
        EXPECT_EQ(Phones(result), c.phones);
        EXPECT_FALSE(result.cut);
    }
}

TEST_P(DirectoryStoreTest, AddressSearchMatchesStreetAndHouseNumberInAPlace)
{
    struct Case {
        const char* name;
        AddressQuery query;
        std::vector<std::string> phones;
    };
    const Case cases[] = {
        {"street and number", {"Roma", "Via Roma", 12}, {"06 1234567"}},
        {"number 0 lists the whole street", {"Roma", "via roma", 0}, {"06 7654321", "06 1234567"}},
        {"no such number", {"Roma", "Via Roma", 13}, {}},
        {"street word prefix", {"RM", "Rom", 14}, {"06 7654321"}},
        {"apostrophe removed and accents", {"San Don\xC3\xA0 di Piave", "Via dellOrto", 7}, {"0421 555123"}},
        {"number with a letter", {"Milano", "Garibaldi", 3}, {"02 9988776"}},
        {"same street in another town", {"Milano", "Via Roma", 12}, {}},
        {"negative number", {"Roma", "Via Roma", -12}, {}},
        {"street kind alone", {"Bozen", "Piazza", 2}, {"0471 112233"}},
        {"street kind must match too", {"Roma", "Piazza Roma", 12}, {}},
        {"street kind as a prefix", {"Roma", "Vi Roma", 12}, {"06 1234567"}},
        {"no street words", {"Roma", "", 12}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Phones(store->FindByAddress(c.query, 10)), c.phones);
    }
}

TEST_P(DirectoryStoreTest, LimitCutsAndSaysSo)
{
    const SearchResult result = store->FindByName({"Rossi", "", "Roma"}, 1);
    EXPECT_EQ(Phones(result), std::vector<std::string> {"06 7654321"});
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(DirectoryReply(result, 1),
              "Rossi Anna Maria - Via Roma 14 - 00184 Roma (RM) - 06 7654321~~~~"
              "Elenco limitato ai primi 1 risultati: precisare meglio la ricerca per "
              "vedere gli altri.");
    EXPECT_FALSE(store->FindByName({"Rossi", "", "Roma"}, 2).cut);
}

TEST_P(DirectoryStoreTest, ReverseSearchFindsOnlyConsentingEntries)
{
    struct Case {
        const char* name;
        const char* phone;
        const char* surname;
    };
    const Case cases[] = {
        {"prefix and number as the program sends them", "06 1234567", "Rossi"},
        {"written together", "061234567", "Rossi"},
        {"with a slash", "0421/555123", "D'Amico"},
        {"entry without consent", "06 7654321", nullptr},
        {"unknown number", "06 1234568", nullptr},
        {"part of a number", "06", nullptr},
        {"no digits", "  ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Entry> found = store->FindConsentingByPhone(c.phone);
        ASSERT_EQ(found.has_value(), c.surname != nullptr);
        if (found) {
            EXPECT_EQ(found->surname, c.surname);
        }
    }
}

TEST_P(DirectoryStoreTest, EntriesComeBackAsStored)
{
    const std::optional<Entry> found = store->FindConsentingByPhone("0471 112233");
    ASSERT_TRUE(found);
    const Entry stored = FixtureEntries().back();
    EXPECT_EQ(found->surname, stored.surname);
    EXPECT_EQ(found->givenName, stored.givenName);
    EXPECT_EQ(found->street, stored.street);
    EXPECT_EQ(found->houseNumber, stored.houseNumber);
    EXPECT_EQ(found->cap, stored.cap);
    EXPECT_EQ(found->town, stored.town);
    EXPECT_EQ(found->province, stored.province);
    EXPECT_EQ(found->region, stored.region);
    EXPECT_TRUE(found->reverseConsent);
    EXPECT_FALSE(store->FindByName({"Rossi", "Anna", "Roma"}, 10).entries.at(0).reverseConsent);
}

TEST_P(DirectoryStoreTest, PutReplacesTheEntryWithTheSameNumber)
{
    const std::unique_ptr<DirectoryStore> writer = OpenStore(directory->Location(), StoreMode::write);
    Entry moved = FixtureEntries().front();
    moved.street = "Via Appia Nuova";
    moved.houseNumber = "100";
    Entry added = moved;
    added.number = "1234500";
    EXPECT_FALSE(writer->Put(added));
    EXPECT_TRUE(writer->Put(moved));
    EXPECT_EQ(store->Count(), static_cast<std::int64_t>(FixtureEntries().size() + 1));
    // The replacing entry is the newest: among equal names it now comes last.
    const std::vector<std::string> order {"06 1234500", "06 1234567"};
    EXPECT_EQ(Phones(store->FindByAddress({"Roma", "Appia", 100}, 10)), order);
    EXPECT_EQ(Phones(store->FindByName({"Rossi", "Mario", "Lazio"}, 10)), order);
    EXPECT_TRUE(Phones(store->FindByAddress({"Roma", "Via Roma", 12}, 10)).empty());
}

TEST_P(DirectoryStoreTest, RemoveTakesTheEntryOutOfEverySearch)
{
    const std::unique_ptr<DirectoryStore> writer = OpenStore(directory->Location(), StoreMode::write);
    ASSERT_TRUE(store->FindConsentingByPhone("0421 555123"));
    EXPECT_TRUE(writer->Remove("0421 555123"));
    EXPECT_FALSE(store->FindConsentingByPhone("0421 555123"));
    EXPECT_TRUE(store->FindByName({"DAmico", "", "VE"}, 10).entries.empty());
    EXPECT_TRUE(store->FindByAddress({"VE", "Orto", 0}, 10).entries.empty());
    EXPECT_EQ(store->Count(), static_cast<std::int64_t>(FixtureEntries().size() - 1));
    EXPECT_FALSE(writer->Remove("0421 555123"));
    EXPECT_FALSE(writer->Remove(""));
    EXPECT_EQ(Phones(store->FindByName({"Rossi", "Mario", "Roma"}, 10)), std::vector<std::string> {"06 1234567"});
}

TEST_P(DirectoryStoreTest, RemoveFindsTheEntryByAnyWrittenFormOfItsNumber)
{
    const std::unique_ptr<DirectoryStore> writer = OpenStore(directory->Location(), StoreMode::write);
    const Entry listed = FixtureEntries().at(4);
    ASSERT_EQ(listed.prefix + " " + listed.number, "0421 555123");
    const struct {
        const char* name;
        const char* typed;
    } forms[] {
        {"digits only", "0421555123"},
        {"spaces", "0421 555 123"},
        {"dots", "0421.555.123"},
        {"dashes", "0421-555-123"},
        {"slash", "0421/555123"},
        {"district in brackets", "(0421) 555123"},
        {"plus and country code", "+39 0421 555123"},
        {"plus and country code joined", "+390421555123"},
        {"country code in brackets", "(+39) 0421-555123"},
        {"double zero and country code", "0039 0421 555123"},
        {"double zero joined", "00390421555123"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // The reverse search and the erasure agree on which entry a form names.
        EXPECT_TRUE(store->FindConsentingByPhone(form.typed));
        EXPECT_TRUE(writer->Remove(form.typed));
        EXPECT_FALSE(store->FindConsentingByPhone("0421 555123"));
        EXPECT_FALSE(writer->Remove(form.typed));
        EXPECT_FALSE(writer->Put(listed));
    }
    const struct {
        const char* name;
        const char* typed;
    } others[] {
        {"39 without a plus is part of the number", "39 0421 555123"},
        {"another country's code", "+41 0421 555123"},
        {"the district's zero dropped", "+39 421 555123"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_FALSE(store->FindConsentingByPhone(other.typed));
        EXPECT_FALSE(writer->Remove(other.typed));
    }
    EXPECT_EQ(store->Count(), static_cast<std::int64_t>(FixtureEntries().size()));
}

TEST_P(DirectoryStoreTest, ABatchShowsItsWritesOnlyOnceCommitted)
{
    const std::unique_ptr<DirectoryStore> writer = OpenStore(directory->Location(), StoreMode::write);
    Entry extra {"Zanzotto", "Quirino", "Vicolo Quarantotti", "9", "31100", "Treviso", "TV", "Veneto", "0422",
                 "9876543",  true};
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        writer->Put(extra);
        EXPECT_EQ(writer->Count(), static_cast<std::int64_t>(FixtureEntries().size() + 1));
    }
    EXPECT_FALSE(store->FindConsentingByPhone("0422 9876543"));
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        writer->Put(extra);
        batch->Commit();
    }
    EXPECT_TRUE(store->FindConsentingByPhone("0422 9876543"));
}

// A first load takes another way into the directory than later writes: every
// byte of every text comes back as it went in, and until the commit nothing does.
TEST_P(DirectoryStoreTest, AFirstLoadKeepsEveryByteAndAnUncommittedOneNothing)
{
    rubricon::test::ScopedTempFolder folder(false);
    const std::string location =
        GetParam() == StoreKind::sqlite ? folder.File("first.sqlite") : SharedPostgresServer().NewDatabase();
    const std::unique_ptr<DirectoryStore> writer = OpenStore(location, StoreMode::create);
    const std::vector<Entry> awkward {
        {"Tab\tRossi", "Back\\slash", "Via \"Doppie\" 'Singole'", "1\\.", "00100", "Roma", "RM", "Lazio", "06",
         "1000001", true},
        {"Rossi\nNuova", "Ritorno\rCarrello", "Via dell\\N", "\\.", "00100", "Roma", "RM", "Lazio", "06", "1000002",
         true},
        {"Rossi \xC3\x80\xC3\xA8\xC3\xAC", "Niccol\xC3\xB2", "Via d'Annunzio", "7", "00100", "Roma", "RM", "Lazio",
         "06", "1000003", true},
    };
    auto fields = [](const Entry& e) {
        return std::vector<std::string> {e.surname, e.givenName, e.street, e.houseNumber, e.cap,
                                         e.town,    e.province,  e.region, e.prefix,      e.number};
    };
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        for (const Entry& entry : awkward) {
            EXPECT_FALSE(writer->Put(entry));
        }
    }
    EXPECT_EQ(writer->Count(), 0);
    EXPECT_TRUE(writer->FindByName({"Rossi", "", "Roma"}, 10).entries.empty());
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        for (const Entry& entry : awkward) {
            writer->Put(entry);
        }
        batch->Commit();
    }
    const std::unique_ptr<DirectoryStore> reader = OpenStore(location, StoreMode::read);
    for (const Entry& entry : awkward) {
        const std::optional<Entry> found = reader->FindConsentingByPhone(entry.prefix + entry.number);
        ASSERT_TRUE(found) << entry.number;
        EXPECT_EQ(fields(*found), fields(entry));
    }
    EXPECT_EQ(Phones(reader->FindByName({"Rossi", "", "Roma"}, 10)),
              (std::vector<std::string> {"06 1000003", "06 1000002", "06 1000001"}));
    EXPECT_EQ(Phones(reader->FindByAddress({"Lazio", "Doppie", 0}, 10)), std::vector<std::string> {"06 1000001"});
}

// Only the demo's mark makes a directory the demo, and only once its batch commits.
TEST_P(DirectoryStoreTest, TheDemoMarkComesWithItsBatch)
{
    EXPECT_FALSE(store->IsDemo());
    const std::unique_ptr<DirectoryStore> writer = OpenStore(directory->Location(), StoreMode::write);
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        writer->MarkAsDemo();
    }
    EXPECT_FALSE(store->IsDemo());
    EXPECT_FALSE(writer->IsDemo());
    {
        const std::unique_ptr<WriteBatch> batch = writer->BeginWrites();
        writer->MarkAsDemo();
        batch->Commit();
    }
    store->RefuseWrites();
    EXPECT_TRUE(store->IsDemo());
    EXPECT_TRUE(OpenStore(directory->Location(), StoreMode::read)->IsDemo());
}

// Entries arrive in any order, many between the same two neighbours; replies
// list them by name and, among equal names, in the order they arrived.
TEST_P(DirectoryStoreTest, RepliesListByNameThenArrivalWhateverTheOrderOfPuts)
{
    const auto roman = [](const char* surname, const char* givenName, int number) {
        return Entry {surname, givenName, "Via Appia", "1",  "00184",
                      "Roma",  "RM",      "Lazio",     "06", std::to_string(5000000 + number),
                      true};
    };
    std::vector<Entry> arrivals {roman("Rossi", "Zeno", 0), roman("Rossi", "Bruno", 1)};
    for (int i = 0; i < 40; ++i) {
        arrivals.push_back(roman("Rossi", "Carla", 10 + i));
    }
    arrivals.push_back(roman("Rossi", "Bruno", 2));
    arrivals.push_back(roman("Rossignoli", "Aldo", 3));
    arrivals.push_back(roman("Rossi", "Carla", 4));
    std::vector<std::string> expected {"06 7654321", "06 5000001", "06 5000002"};
    for (int i = 0; i < 40; ++i) {
        expected.push_back("06 " + std::to_string(5000010 + i));
    }
    for (const char* phone : {"06 5000004", "06 1234567", "06 5000000", "06 5000003"}) {
        expected.push_back(phone);
    }
    for (const bool inBatch : {false, true}) {
        SCOPED_TRACE(inBatch ? "in one batch" : "one by one");
        FixtureDirectory fresh(GetParam());
        const std::unique_ptr<DirectoryStore> writer = OpenStore(fresh.Location(), StoreMode::write);
        std::unique_ptr<WriteBatch> batch = inBatch ? writer->BeginWrites() : nullptr;
        for (const Entry& entry : arrivals) {
            writer->Put(entry);
        }
        if (batch) {
            batch->Commit();
        }
        const std::unique_ptr<DirectoryStore> reader = OpenStore(fresh.Location(), StoreMode::read);
        EXPECT_EQ(Phones(reader->FindByName({"Rossi", "", "Roma"}, 100)), expected);
        const SearchResult firstFive = reader->FindByName({"Rossi", "", "Roma"}, 5);
        EXPECT_TRUE(firstFive.cut);
        EXPECT_EQ(Phones(firstFive), std::vector<std::string>(expected.begin(), expected.begin() + 5));
        std::vector<std::string> onAppia = expected;
        std::erase_if(onAppia, [](const std::string& phone) { return !phone.starts_with("06 5"); });
        EXPECT_EQ(Phones(reader->FindByAddress({"Roma", "Appia", 1}, 100)), onAppia);
    }
}

// Whatever a search may run into, the store the service answers through
// cannot write: a write fails and the directory stays as it was.
TEST_P(DirectoryStoreTest, AStoreThatRefusesWritesChangesNothing)
{
    store->RefuseWrites();
    EXPECT_THROW(store->Remove("06 1234567"), StoreError);
    Entry added = FixtureEntries().front();
    added.number = "7654320";
    EXPECT_THROW(store->Put(added), StoreError);
    EXPECT_EQ(store->Count(), static_cast<std::int64_t>(FixtureEntries().size()));
    EXPECT_TRUE(store->FindConsentingByPhone("06 1234567"));
    EXPECT_FALSE(store->FindConsentingByPhone("06 7654320"));
}

INSTANTIATE_TEST_SUITE_P(BothStores, DirectoryStoreTest, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         [](const auto& info) { return KindName(info.param); });

// The same demo entries in both stores: every search gives the same reply, byte for byte.
TEST(DirectoryStoresAgreeTest, SameRepliesForTheSameEntries)
{
    if (!PostgresServer::Available()) {
        GTEST_SKIP() << PostgresServer::MissingMessage();
    }
    constexpr std::size_t kEntries = 3000;
    rubricon::test::ScopedTempFolder folder(false);
    const std::string sqliteFile = folder.File("demo.sqlite");
    const std::string postgresUri = SharedPostgresServer().NewDatabase();
    for (const std::string& location : {sqliteFile, postgresUri}) {
        GenerateDemo(*OpenStore(location, StoreMode::create), kEntries);
    }
    const std::unique_ptr<DirectoryStore> sqlite = OpenStore(sqliteFile, StoreMode::read);
    const std::unique_ptr<DirectoryStore> postgres = OpenStore(postgresUri, StoreMode::read);
    SqliteDb sampler(sqliteFile, SqliteDb::Mode::existing);
    Statement sample(sampler,
                     "SELECT surname, given_name, street, house_number, town, province, region, "
                     "prefix || ' ' || number FROM entries WHERE id % 37 = 0");
    std::vector<NameQuery> names {{"a", "", "Lombardia"}, {"Ro", "", "Roma"},     {"De", "", "Sicilia"},
                                  {"d", "m", "Campania"}, {"Rossi", "", "Lazio"}, {"b", "", "MI"}};
    std::vector<AddressQuery> addresses {{"Roma", "Via", 0},          {"Milano", "Piazza", 0}, {"Napoli", "Via G", 1},
                                         {"Torino", "Corso", 0},      {"Lombardia", "Via", 0}, {"Lazio", "V", 0},
                                         {"Lombardia", "Via Roma", 0}};
    std::vector<std::string> phones {"06 0000000", "347"};
    while (sample.Step()) {
        const std::string surname = sample.Text(0);
        names.push_back({surname, sample.Text(1), sample.Text(4)});
        names.push_back({surname.substr(0, 3), "", sample.Text(6)});
        names.push_back({surname, "", sample.Text(5)});
        addresses.push_back({sample.Text(4), sample.Text(2), 0});
        addresses.push_back({sample.Text(5), sample.Text(2), std::stoll(sample.Text(3))});
        phones.push_back(sample.Text(7));
    }
    ASSERT_GT(phones.size(), 50u);
    std::size_t cut = 0;
    for (const NameQuery& query : names) {
        SCOPED_TRACE(query.surname + " | " + query.givenName + " | " + query.place);
        const SearchResult result = sqlite->FindByName(query, kMaxRecords);
        cut += result.cut ? 1 : 0;
        EXPECT_EQ(DirectoryReply(postgres->FindByName(query, kMaxRecords), kMaxRecords),
                  DirectoryReply(result, kMaxRecords));
    }
    for (const AddressQuery& query : addresses) {
        SCOPED_TRACE(query.street + " " + std::to_string(query.houseNumber) + " | " + query.place);
        const SearchResult result = sqlite->FindByAddress(query, kMaxRecords);
        cut += result.cut ? 1 : 0;
        EXPECT_EQ(DirectoryReply(postgres->FindByAddress(query, kMaxRecords), kMaxRecords),
                  DirectoryReply(result, kMaxRecords));
    }
    for (const std::string& phone : phones) {
        SCOPED_TRACE(phone);
        EXPECT_EQ(InversePage(postgres->FindConsentingByPhone(phone)),
                  InversePage(sqlite->FindConsentingByPhone(phone)));
    }
    // Some searches reach the cut at 100, where the order decides which entries are shown.
    EXPECT_GE(cut, 2u);
}

TEST(DirectoryStoreRemovalTest, RemoveLeavesNoTraceInTheFile)
{
    FixtureDatabase database;
    Entry unique {"Zanzotto", "Quirino", "Vicolo Quarantotti", "9", "31100", "Treviso", "TV", "Veneto", "0422",
                  "9876543",  true};
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        store.Put(unique);
        ASSERT_TRUE(store.FindConsentingByPhone("0422 9876543"));
    }
    ASSERT_NE(ReadWholeFile(database.Path()).find("Zanzotto"), std::string::npos);
    // A serving process keeps the file open, and with it the write-ahead log.
    SqliteStore serving(database.Path(), SqliteDb::Mode::existing);
    serving.RefuseWrites();
    ASSERT_TRUE(serving.FindConsentingByPhone("0422 9876543"));
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        EXPECT_TRUE(store.Remove("0422 9876543"));
        EXPECT_FALSE(store.FindConsentingByPhone("0422 9876543"));
    }
    EXPECT_FALSE(serving.FindConsentingByPhone("0422 9876543"));
    const std::string bytes = ReadWholeFile(database.Path()) + ReadWholeFile(database.Path() + "-wal");
    for (const char* trace : {"Zanzotto", "zanzotto", "Quirino", "quirino", "Quarantotti", "quarantotti", "9876543"}) {
        SCOPED_TRACE(trace);
        EXPECT_EQ(bytes.find(trace), std::string::npos);
    }
}

// A batch that arrives out of order is renumbered as a whole when it is
// committed; the file keeps no free pages of the copy that was replaced.
TEST(DirectoryStoreBatchTest, AnUnorderedBatchLeavesNoFreeSpaceInTheFile)
{
    rubricon::test::ScopedTempFolder folder(false);
    const std::string path = folder.Path() + "/directory.sqlite";
    {
        SqliteStore store(path, SqliteDb::Mode::create);
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        // The first entry sorts last, so the others squeeze in before it until no id is left between.
        const auto roman = [](const std::string& surname, int number) {
            return Entry {surname, "Nome", "Via Appia", "1",  "00184",
                          "Roma",  "RM",   "Lazio",     "06", std::to_string(5000000 + number),
                          true};
        };
        store.Put(roman("Zeno", 0));
        for (int i = 1; i < 3000; ++i) {
            store.Put(roman("Cognome" + std::to_string(100000 + i), i));
        }
        batch->Commit();
    }
    SqliteDb db(path, SqliteDb::Mode::existing);
    Statement freePages(db, "PRAGMA freelist_count");
    ASSERT_TRUE(freePages.Step());
    EXPECT_EQ(freePages.Integer(0), 0);
    SqliteStore store(path, SqliteDb::Mode::existing);
    EXPECT_EQ(store.Count(), 3000);
    const SearchResult first = store.FindByName({"Cognome", "", "Roma"}, 2);
    ASSERT_EQ(first.entries.size(), 2u);
    EXPECT_EQ(first.entries[0].surname, "Cognome100001");
}

TEST(DirectoryStoreOpenTest, RefusesFilesThatHoldNoDirectory)
{
    rubricon::test::ScopedTempFolder folder(false);
    EXPECT_THROW(SqliteStore(folder.File("missing.sqlite"), SqliteDb::Mode::existing), StoreError);
    rubricon::test::WriteWholeFile(folder.File("text.sqlite"), std::string(4096, 'x'));
    EXPECT_THROW(SqliteStore(folder.File("text.sqlite"), SqliteDb::Mode::existing), StoreError);
    EXPECT_THROW(SqliteStore(folder.File("text.sqlite"), SqliteDb::Mode::create), StoreError);
    {
        SqliteDb other(folder.File("other.sqlite"), SqliteDb::Mode::create);
        other.Execute("CREATE TABLE t(x)");
    }
    EXPECT_THROW(SqliteStore(folder.File("other.sqlite"), SqliteDb::Mode::create), StoreError);
    EXPECT_NO_THROW(SqliteStore(folder.File("new.sqlite"), SqliteDb::Mode::create));
    EXPECT_NO_THROW(SqliteStore(folder.File("new.sqlite"), SqliteDb::Mode::existing));
}

// A directory written before entries were kept in reply order would list
// them wrongly: it is refused with a message that says how to make it again.
TEST(DirectoryStoreOpenTest, RefusesADirectoryOfTheEarlierLayoutSayingHowToUpgradeIt)
{
    rubricon::test::ScopedTempFolder folder(false);
    const std::string path = folder.File("earlier.sqlite");
    {
        SqliteDb earlier(path, SqliteDb::Mode::create);
        earlier.Execute(
            "CREATE TABLE entries(id INTEGER PRIMARY KEY, sort_key TEXT NOT NULL); "
            "PRAGMA user_version = 1");
    }
    for (const SqliteDb::Mode mode : {SqliteDb::Mode::existing, SqliteDb::Mode::create}) {
        try {
            SqliteStore store(path, mode);
            ADD_FAILURE() << "the earlier layout was opened";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(path + " \xC3\xA8 un database di una versione precedente"),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("aggiornarlo con 'rubricon-directory upgrade --db " + path + "'"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(DirectoryStoreOpenTest, RefusesPostgresDatabasesThatHoldNoDirectory)
{
    if (!PostgresServer::Available()) {
        GTEST_SKIP() << PostgresServer::MissingMessage();
    }
    PostgresServer& server = SharedPostgresServer();
    const std::string empty = server.NewDatabase();
    EXPECT_THROW(OpenStore(empty, StoreMode::read), StoreError);
    EXPECT_THROW(OpenStore(empty, StoreMode::write), StoreError);
    const std::string other = server.NewDatabase();
    PgConnection(other, std::chrono::seconds(30)).ExecuteScript("CREATE TABLE t(x integer)");
    EXPECT_THROW(OpenStore(other, StoreMode::create), StoreError);
    EXPECT_THROW(OpenStore(server.Uri("no_such_database"), StoreMode::create), StoreError);
    EXPECT_NO_THROW(OpenStore(empty, StoreMode::create));
    EXPECT_NO_THROW(OpenStore(empty, StoreMode::read));
}

TEST(DirectoryStoreOpenTest, AServerThatIsNotThereIsAStoreError)
{
    const int closedPort = rubricon::test::FreeLoopbackPort();
    try {
        OpenStore("postgresql://postgres@127.0.0.1:" + std::to_string(closedPort) + "/directory", StoreMode::read);
        ADD_FAILURE() << "opened a store on a closed port";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("impossibile collegarsi al server PostgreSQL"), std::string::npos)
            << error.what();
    }
}

// A server that takes the connection and never answers: the store gives up.
TEST(DirectoryStoreOpenTest, AServerThatNeverAnswersIsAStoreError)
{
    const rubricon::test::LoopbackListener silent = rubricon::test::ListenOnLoopback(4);
    EXPECT_THROW(
        OpenStore("postgresql://postgres@127.0.0.1:" + std::to_string(silent.port) + "/directory", StoreMode::read),
        StoreError);
    ::close(silent.fd);
}

TEST(PgConnectionTest, AStatementThatRunsPastTheLimitFails)
{
    if (!PostgresServer::Available()) {
        GTEST_SKIP() << PostgresServer::MissingMessage();
    }
    PgConnection connection(SharedPostgresServer().Uri("postgres"), std::chrono::seconds(2));
    EXPECT_THROW(connection.Execute("SELECT pg_sleep(60)"), StoreError);
    PgConnection again(SharedPostgresServer().Uri("postgres"), std::chrono::seconds(2));
    EXPECT_EQ(again.Execute("SELECT $1::integer + 1", {"41"}).Text(0, 0), "42");
}

TEST(DirectoryStoreLocationTest, UrisChooseThePostgresStoreAndMessagesHideThePassword)
{
    struct Case {
        const char* location;
        bool postgres;
        const char* shown;
    };
    const Case cases[] = {
        {"/var/lib/rubricon/directory.sqlite", false, "/var/lib/rubricon/directory.sqlite"},
        {"postgresql.sqlite", false, "postgresql.sqlite"},
        {"postgresql://db.example/directory", true, "postgresql://db.example/directory"},
        {"postgres://anna@db.example:5433/directory", true, "postgres://anna@db.example:5433/directory"},
        {"postgresql://anna:s3cret@db.example/directory", true, "postgresql://anna:***@db.example/directory"},
        {"postgresql://db.example/directory?user=anna&password=s3cret&sslmode=require", true,
         "postgresql://db.example/directory?user=anna&password=***&sslmode=require"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(IsPostgresLocation(c.location), c.postgres);
        EXPECT_EQ(LocationForMessages(c.location), c.shown);
    }
}

} // namespace
} // namespace rubricon::directory::test

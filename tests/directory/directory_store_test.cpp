#include "directory/directory_store.h"

#include "directory/service_text.h"
#include "directory_fixture.h"

#include <gtest/gtest.h>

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

// The fixture directory, opened the way the service opens it.
class DirectoryStoreTest : public ::testing::Test {
protected:
    FixtureDatabase database;
    DirectoryStore store {database.Path(), SqliteDb::Mode::existing};
};

TEST_F(DirectoryStoreTest, NameSearchMatchesWordPrefixesInAPlace)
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
        {"no surname words", {"' '", "", "Roma"}, {}},
        {"no place words", {"Rossi", "", "+"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult result = store.FindByName(c.query, 10);
        EXPECT_EQ(Phones(result), c.phones);
        EXPECT_FALSE(result.cut);
    }
}

TEST_F(DirectoryStoreTest, AddressSearchMatchesStreetAndHouseNumberInAPlace)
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
        EXPECT_EQ(Phones(store.FindByAddress(c.query, 10)), c.phones);
    }
}

TEST_F(DirectoryStoreTest, LimitCutsAndSaysSo)
{
    const SearchResult result = store.FindByName({"Rossi", "", "Roma"}, 1);
    EXPECT_EQ(Phones(result), std::vector<std::string> {"06 7654321"});
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(DirectoryReply(result, 1), "Rossi Anna Maria - Via Roma 14 - 00184 Roma (RM) - 06 7654321~~~~"
                                         "Elenco limitato ai primi 1 risultati: precisare meglio la ricerca per "
                                         "vedere gli altri.");
}

TEST_F(DirectoryStoreTest, ReverseSearchFindsOnlyConsentingEntries)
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
        const std::optional<Entry> found = store.FindConsentingByPhone(c.phone);
        ASSERT_EQ(found.has_value(), c.surname != nullptr);
        if (found) {
            EXPECT_EQ(found->surname, c.surname);
        }
    }
}

TEST_F(DirectoryStoreTest, PutReplacesTheEntryWithTheSameNumber)
{
    Entry moved = FixtureEntries().front();
    moved.street = "Via Appia Nuova";
    moved.houseNumber = "100";
    EXPECT_TRUE(store.Put(moved));
    EXPECT_EQ(store.Count(), static_cast<std::int64_t>(FixtureEntries().size()));
    EXPECT_EQ(Phones(store.FindByAddress({"Roma", "Appia", 100}, 10)), std::vector<std::string> {"06 1234567"});
    EXPECT_TRUE(Phones(store.FindByAddress({"Roma", "Via Roma", 12}, 10)).empty());
}

TEST(DirectoryStoreRemovalTest, RemoveLeavesNoTraceInTheFile)
{
    FixtureDatabase database;
    Entry unique {"Zanzotto", "Quirino", "Vicolo Quarantotti", "9", "31100", "Treviso", "TV", "Veneto", "0422",
                  "9876543", true};
    {
        DirectoryStore store(database.Path(), SqliteDb::Mode::existing);
        store.Put(unique);
        ASSERT_TRUE(store.FindConsentingByPhone("0422 9876543"));
    }
    ASSERT_NE(ReadWholeFile(database.Path()).find("Zanzotto"), std::string::npos);
    {
        DirectoryStore store(database.Path(), SqliteDb::Mode::existing);
        EXPECT_TRUE(store.Remove("0422 9876543"));
        EXPECT_FALSE(store.FindConsentingByPhone("0422 9876543"));
        EXPECT_TRUE(store.FindByName({"Zanzotto", "", "Treviso"}, 10).entries.empty());
        EXPECT_TRUE(store.FindByAddress({"Treviso", "Quarantotti", 0}, 10).entries.empty());
        EXPECT_EQ(store.Count(), static_cast<std::int64_t>(FixtureEntries().size()));
        EXPECT_FALSE(store.Remove("0422 9876543"));
        EXPECT_FALSE(store.Remove(""));
        // The others are still found.
        EXPECT_EQ(Phones(store.FindByName({"Rossi", "Mario", "Roma"}, 10)), std::vector<std::string> {"06 1234567"});
    }
    const std::string bytes = ReadWholeFile(database.Path());
    for (const char* trace : {"Zanzotto", "zanzotto", "Quirino", "quirino", "Quarantotti", "quarantotti", "9876543"}) {
        SCOPED_TRACE(trace);
        EXPECT_EQ(bytes.find(trace), std::string::npos);
    }
}

TEST(DirectoryStoreOpenTest, RefusesFilesThatHoldNoDirectory)
{
    rubricon::test::ScopedTempFolder folder(false);
    EXPECT_THROW(DirectoryStore(folder.File("missing.sqlite"), SqliteDb::Mode::existing), StoreError);
    rubricon::test::WriteWholeFile(folder.File("text.sqlite"), std::string(4096, 'x'));
    EXPECT_THROW(DirectoryStore(folder.File("text.sqlite"), SqliteDb::Mode::existing), StoreError);
    EXPECT_THROW(DirectoryStore(folder.File("text.sqlite"), SqliteDb::Mode::create), StoreError);
    {
        SqliteDb other(folder.File("other.sqlite"), SqliteDb::Mode::create);
        other.Execute("CREATE TABLE t(x)");
    }
    EXPECT_THROW(DirectoryStore(folder.File("other.sqlite"), SqliteDb::Mode::create), StoreError);
    EXPECT_NO_THROW(DirectoryStore(folder.File("new.sqlite"), SqliteDb::Mode::create));
    EXPECT_NO_THROW(DirectoryStore(folder.File("new.sqlite"), SqliteDb::Mode::existing));
}

} // namespace
} // namespace rubricon::directory::test

/*
 * Follows typed values through the engine's name, address and reverse searches to a live service
 * and back, checking the list or contact that the user would get. A list search returns its
 * outcome in a DirectoryList, whose ThrowFailure() raises the stored failure later, while a
 * reverse lookup throws by itself. ErrorOf turns either into a string to compare. Each test has
 * its own database and service, so one may break its database without affecting the others.
 */
#include "directory_fixture.h"

#include "engine/lookup/lookup_engine.h"
#include "engine/text/errors.h"
#include "fake_window.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace rubricon::directory::test {
namespace {

using rubricon::test::FakeWindow;
using rubricon::test::ScopedTempFolder;

// The engine's three searches, from typed values to the list or the contact,
// against the real service on 127.0.0.1 serving the fixture directory.
class EngineSearchesTest : public ::testing::Test {
protected:
    std::string Host() const { return "127.0.0.1:" + std::to_string(service.Port()); }

    // The message of the error the search ends with, or empty.
    template <typename Search>
    std::string ErrorOf(Search search)
    {
        // Only the engine's Error is turned into text; an exception of another type passes through
        // and fails the test.
        try {
            search();
        } catch (const Error& error) {
            return error.what();
        }
        return {};
    }

    ScopedTempFolder temp {false};
    FixtureDatabase database;
    RunningService service {database.Path()};
    FakeWindow window;
    // Built last because Host() reads the port of the service declared above, which in turn needs
    // the database's path.
    LookupEngine engine {window, Hosts {Host(), Host()}, temp.Path()};
};

TEST_F(EngineSearchesTest, SearchByNameListsTheRecords)
{
    // The blanks around the place are part of the test: they must not keep the record from being
    // found.
    DirectoryList list = engine.NameSearch("D'Amico", "", " San Don\xE0 di Piave ");
    EXPECT_EQ(list.text, "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123");
    EXPECT_FALSE(list.failure);

    // Case does not matter in the surname, and the two letters of the province serve as the place.
    // Records are parted by CR LF, with none after the last.
    list = engine.NameSearch("rossi", "", "RM");
    EXPECT_EQ(list.text,
              "Rossi Anna Maria - Via Roma 14 - 00184 Roma (RM) - 06 7654321\r\n"
              "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567");
}

TEST_F(EngineSearchesTest, SearchByAddressListsTheRecords)
{
    // Leading zeros do not count: 007 must find house number 7.
    const DirectoryList list = engine.AddressSearch("Via dell'Orto", "007", "San Don\xE0 di Piave");
    EXPECT_EQ(list.text, "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123");
    EXPECT_FALSE(list.failure);
}

// What the user can type but the service will not search for comes back as
// the list's one line, saying why, instead of an I/O error.
TEST_F(EngineSearchesTest, RefusedTypedValuesShowTheirReasonInTheList)
{
    struct Case {
        const char* name;
        // The surname, name and place, or the street, house number and place.
        std::string values[3];
        bool byAddress;
        std::string list;
    };
    // The nine words take only 17 characters, well within the limit of 200, so it is the limit of
    // 8 words that refuses them. The largest house number, 2147483647, is the top of a signed
    // 32-bit integer: it must be searched for like another number and simply match nothing.
    const Case cases[] = {
        {"a 5000-character surname",
         {std::string(5000, 'R'), "", "Roma"},
         false,
         "Il campo Cognome \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"a surname of nine words",
         {"a b c d e f g h i", "", "Roma"},
         false,
         "Il campo Cognome contiene troppe parole: ne sono ammesse al massimo 8."},
        {"a street of 300 ampersands",
         {std::string(300, '&'), "0", "Roma"},
         true,
         "Il campo Indirizzo \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"the largest house number", {"Via Roma", "2147483647", "Roma"}, true, "NORES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& v = c.values;
        const DirectoryList list =
            c.byAddress ? engine.AddressSearch(v[0], v[1], v[2]) : engine.NameSearch(v[0], v[1], v[2]);
        EXPECT_EQ(list.text, c.list);
        // A refusal is only text in the list, so ThrowFailure() must stay silent for it. Of these
        // cases, just NORES carries a failure.
        EXPECT_EQ(ErrorOf([&] { list.ThrowFailure(); }),
                  c.list == "NORES" ? "La ricerca non ha prodotto alcun risultato" : "");
    }
}

TEST_F(EngineSearchesTest, NoResultAndOutOfServiceReachTheUser)
{
    DirectoryList list = engine.NameSearch("Nessuno", "", "Roma");
    // The failure holds the sentence for the user, while the list's text keeps the bare marker the
    // service sent.
    EXPECT_EQ(ErrorOf([&] { list.ThrowFailure(); }), "La ricerca non ha prodotto alcun risultato");
    EXPECT_EQ(list.text, "NORES");

    // Searches read beside any writer, so a directory the service cannot read stands for an outage.
    SqliteDb holder(database.Path(), SqliteDb::Mode::existing);
    // The file stays in place and can still be opened, but a query on entries now fails. Nothing
    // renames the table back, as the database belongs to this test alone.
    holder.Execute("ALTER TABLE entries RENAME TO entries_away");
    list = engine.NameSearch("Rossi", "", "Roma");
    EXPECT_EQ(ErrorOf([&] { list.ThrowFailure(); }),
              "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.");
    EXPECT_EQ(list.text, "OOO");
}

TEST_F(EngineSearchesTest, ReverseLookupGivesTheContactAndTheMapLinkOpensAPage)
{
    const ReversePage read = engine.ReverseLookup("0421", "555123");
    EXPECT_TRUE(read.hadResult);
    EXPECT_EQ(read.contact.name, "D'Amico Niccol\xF2");
    // The prefix and the number come back joined, 0421 and 555123 as one string of digits.
    EXPECT_EQ(read.contact.phone, "0421555123");
    EXPECT_EQ(read.contact.address, "Via dell'Orto 7");
    EXPECT_EQ(read.contact.cap, "30027");
    EXPECT_EQ(read.contact.town, "San Don\xE0 di Piave (VE)");
    const std::string base = "http://" + Host();
    const std::string& link = read.contact.mapLink;
    // This must stop the test on a mismatch: the next step cuts the base off the link, and substr
    // throws if the link is shorter than that.
    ASSERT_EQ(link.rfind(base + "/it/italy/map.aspx?", 0), 0u) << link;
    const RawReply map = Get(service.Port(), link.substr(base.size()));
    EXPECT_EQ(map.status, 200u);
    EXPECT_NE(map.body.find("Via dell'Orto 7, 30027 San Don\xE0 di Piave (VE)"), std::string::npos);
}

TEST_F(EngineSearchesTest, ReverseLookupOfAnEntryWithoutConsentFindsNothing)
{
    // This is the number of Rossi Anna Maria, whom the search by name does list: lack of consent
    // hides an entry from reverse lookup only.
    EXPECT_EQ(ErrorOf([&] { engine.ReverseLookup("06", "7654321"); }),
              "Numero telefonico non presente in elenco oppure non valido");
}

} // namespace
} // namespace rubricon::directory::test

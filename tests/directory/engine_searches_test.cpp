#include "directory_fixture.h"

#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "fake_window.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rubricon::directory::test {
namespace {

using rubricon::test::FakeWindow;
using rubricon::test::ScopedTempFolder;

// The engine's three searches, from typed fields to the list or the card,
// against the real service on 127.0.0.1 serving the fixture directory.
class EngineSearchesTest : public ::testing::Test {
protected:
    std::string Host() const { return "127.0.0.1:" + std::to_string(service.Port()); }

    // The message of the error the search ends with, or empty.
    template <typename Search>
    std::string ErrorOf(Search search)
    {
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
    LookupEngine engine {window, Hosts {Host(), Host()}, temp.Path()};
};

TEST_F(EngineSearchesTest, SearchByNameListsTheRecords)
{
    window.fields[SearchField::cognome] = "D'Amico";
    window.fields[SearchField::nome] = "";
    window.fields[SearchField::citta] = " San Don\xE0 di Piave ";
    engine.CercaNumClick();
    EXPECT_EQ(window.listText, "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123");
    EXPECT_TRUE(window.listShown);
    EXPECT_EQ(window.statusPanel, " Pronto");

    window.fields[SearchField::cognome] = "rossi";
    window.fields[SearchField::citta] = "RM";
    engine.CercaNumClick();
    EXPECT_EQ(window.listText, "Rossi Anna Maria - Via Roma 14 - 00184 Roma (RM) - 06 7654321\r\n"
                               "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567");
}

TEST_F(EngineSearchesTest, SearchByAddressListsTheRecords)
{
    window.fields[SearchField::Ind] = "Via dell'Orto";
    window.fields[SearchField::NumCiv] = "007";
    window.fields[SearchField::Localita] = "San Don\xE0 di Piave";
    engine.CercaLocClick();
    EXPECT_EQ(window.listText, "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123");
    EXPECT_EQ(window.statusPanel, " Pronto");
}

// What the user can type but the service will not search for comes back as
// the list's one line, saying why, instead of an I/O error.
TEST_F(EngineSearchesTest, RefusedTypedValuesShowTheirReasonInTheList)
{
    struct Case {
        const char* name;
        std::map<SearchField, std::string> fields;
        bool byAddress;
        std::string list;
    };
    const Case cases[] = {
        {"a 5000-character surname",
         {{SearchField::cognome, std::string(5000, 'R')}, {SearchField::citta, "Roma"}},
         false,
         "Il campo Cognome \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"a surname of nine words",
         {{SearchField::cognome, "a b c d e f g h i"}, {SearchField::citta, "Roma"}},
         false,
         "Il campo Cognome contiene troppe parole: ne sono ammesse al massimo 8."},
        {"a street of 300 ampersands",
         {{SearchField::Ind, std::string(300, '&')}, {SearchField::NumCiv, "0"}, {SearchField::Localita, "Roma"}},
         true,
         "Il campo Indirizzo \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"the largest house number", {{SearchField::Ind, "Via Roma"}, {SearchField::NumCiv, "2147483647"},
         {SearchField::Localita, "Roma"}}, true, "NORES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.fields = c.fields;
        const std::string error = ErrorOf([&] { c.byAddress ? engine.CercaLocClick() : engine.CercaNumClick(); });
        EXPECT_EQ(window.listText, c.list);
        EXPECT_TRUE(window.listShown);
        EXPECT_EQ(error, c.list == "NORES" ? "La ricerca non ha prodotto alcun risultato" : "");
    }
}

TEST_F(EngineSearchesTest, NoResultAndOutOfServiceReachTheUser)
{
    window.fields[SearchField::cognome] = "Nessuno";
    window.fields[SearchField::citta] = "Roma";
    EXPECT_EQ(ErrorOf([&] { engine.CercaNumClick(); }), "La ricerca non ha prodotto alcun risultato");
    EXPECT_EQ(window.listText, "NORES");

    SqliteDb holder(database.Path(), SqliteDb::Mode::existing);
    holder.Execute("BEGIN EXCLUSIVE");
    window.fields[SearchField::cognome] = "Rossi";
    EXPECT_EQ(ErrorOf([&] { engine.CercaNumClick(); }),
              "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.");
    EXPECT_EQ(window.listText, "OOO");
}

TEST_F(EngineSearchesTest, ReverseLookupFillsTheCardAndTheMapLinkOpensAPage)
{
    window.fields[SearchField::PrefNumTel] = "0421";
    window.fields[SearchField::NumTel] = "555123";
    engine.CercaNominativoClick();
    EXPECT_TRUE(window.cardShown);
    EXPECT_EQ(window.card[CardField::nominativo], "D'Amico Niccol\xF2");
    EXPECT_EQ(window.card[CardField::numtel], "0421555123");
    EXPECT_EQ(window.card[CardField::Indirizzo], "Via dell'Orto 7");
    EXPECT_EQ(window.card[CardField::CAP], "30027");
    EXPECT_EQ(window.card[CardField::comune], "San Don\xE0 di Piave (VE)");
    const std::string base = "http://" + Host();
    const std::string link = window.card[CardField::link];
    ASSERT_EQ(link.rfind(base + "/it/italy/map.aspx?", 0), 0u) << link;
    const RawReply map = Get(service.Port(), link.substr(base.size()));
    EXPECT_EQ(map.status, 200u);
    EXPECT_NE(map.body.find("Via dell'Orto 7, 30027 San Don\xE0 di Piave (VE)"), std::string::npos);
}

TEST_F(EngineSearchesTest, ReverseLookupOfAnEntryWithoutConsentFindsNothing)
{
    window.fields[SearchField::PrefNumTel] = "06";
    window.fields[SearchField::NumTel] = "7654321";
    EXPECT_EQ(ErrorOf([&] { engine.CercaNominativoClick(); }),
              "Numero telefonico non presente in elenco oppure non valido");
    EXPECT_FALSE(window.cardShown);
}

} // namespace
} // namespace rubricon::directory::test

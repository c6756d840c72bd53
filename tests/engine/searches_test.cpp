#include "engine/build_config.h"
#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"
#include "fetch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rubricon {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::Reply;
using test::WriteWholeFile;

using Fields = std::map<SearchField, std::string>;

const char* const kNoPhone = "Numero di telefono non specificato";
const char* const kNoSurname = "Il campo Cognome non pu\xF2 essere vuoto";
const char* const kNoPlace = "Il campo Localit\xE0 non pu\xF2 essere vuoto";
const char* const kNoStreet = "Il campo Inditizzo non pu\xF2 essere vuoto";

enum class Search { reverse, byName, byAddress };

std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// Both services are the scripted server; each test scripts the replies it expects.
class SearchesTest : public test::FetchFixture {
protected:
    void Run(Search search)
    {
        switch (search) {
        case Search::reverse: engine.CercaNominativoClick(); break;
        case Search::byName: engine.CercaNumClick(); break;
        case Search::byAddress: engine.CercaLocClick(); break;
        }
    }

    std::vector<std::string> RequestLines() const
    {
        std::vector<std::string> lines;
        for (const auto& request : server.Requests())
            lines.push_back(RequestLine(request));
        return lines;
    }

    bool TempFolderIsEmpty() const { return std::filesystem::is_empty(temp.Path()); }
};

TEST_F(SearchesTest, FirstSearchChecksLatestVersionFirstThenFillsCard)
{
    server.Add(Reply(200, std::string(kVersionText) + "\r\n"));
    server.Add(Reply(200, ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html")));
    window.fields = {{SearchField::PrefNumTel, "051"}, {SearchField::NumTel, "1234567"}};

    engine.CercaNominativoClick();

    const std::vector<std::string> expected = {"GET /lastver.txt HTTP/1.1",
                                               "GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"};
    EXPECT_EQ(RequestLines(), expected);
    EXPECT_TRUE(window.information.empty());
    EXPECT_EQ(window.card[CardField::nominativo], "Pasticceria Aurora");
    EXPECT_EQ(window.card[CardField::numtel], "0511234567");
    EXPECT_EQ(window.card[CardField::comune], "Bologna (BO)");
    EXPECT_EQ(window.card[CardField::CAP], "40121");
    EXPECT_EQ(window.card[CardField::Indirizzo], "Via delle Rose 12");
    EXPECT_EQ(window.card[CardField::link], "http://" + server.HostPort() + "/it/italy/map.aspx?id=42&z=15");
    EXPECT_TRUE(window.cardShown);
    EXPECT_EQ(window.statusPanel, " Pronto");
    EXPECT_TRUE(TempFolderIsEmpty());

    // The second search of the process makes only its own request.
    server.Add(Reply(200, "Rossi Mario, Via Po 1~~~~Rossi Anna, Via Po 3"));
    window.fields = {{SearchField::cognome, "Rossi"}, {SearchField::citta, "Torino"}};
    engine.CercaNumClick();

    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(RequestLine(server.Requests()[2]), "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Torino HTTP/1.1");
    EXPECT_EQ(window.listText, "Rossi Mario, Via Po 1\r\nRossi Anna, Via Po 3");
    EXPECT_TRUE(window.listShown);
    EXPECT_EQ(window.statusPanel, " Pronto");
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SearchesTest, RequestsGoOutByteForByte)
{
    engine.State().UpdateChecked = true;
    struct Case {
        const char* name;
        Search search;
        Fields fields;
        std::string target;
    };
    const Case cases[] = {
        {"name search, name empty", Search::byName,
         {{SearchField::cognome, "De Luca"}, {SearchField::citta, "Reggio Emilia"}},
         "/api/api.php?s=1&cognome=De+Luca&nome=&dove=Reggio+Emilia"},
        {"name search, apostrophe and blanks around the place", Search::byName,
         {{SearchField::cognome, "D'Amico"}, {SearchField::nome, "Anna Maria"}, {SearchField::citta, " Roma "}},
         "/api/api.php?s=1&cognome=DAmico&nome=Anna+Maria&dove=+Roma+"},
        {"address search, raw byte 224 and leading zeros", Search::byAddress,
         {{SearchField::Ind, "Via dell'Orto"}, {SearchField::NumCiv, "007"}, {SearchField::Localita, "San Don\xE0 di Piave"}},
         "/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7"},
        {"reverse lookup, blank before the prefix", Search::reverse,
         {{SearchField::PrefNumTel, " 02"}, {SearchField::NumTel, "1234567"}},
         "/it/italy/Inverse.aspx?qPhone=02+1234567"},
        {"reverse lookup, only blanks", Search::reverse, {{SearchField::PrefNumTel, " "}, {SearchField::NumTel, "  "}},
         "/it/italy/Inverse.aspx?qPhone=+"},
        {"surname of apostrophes only", Search::byName, {{SearchField::cognome, "''"}, {SearchField::citta, "Roma"}},
         "/api/api.php?s=1&cognome=&nome=&dove=Roma"},
        {"typographic apostrophe stays", Search::byName,
         {{SearchField::cognome, "D\x92" "Amico"}, {SearchField::citta, "Roma"}},
         "/api/api.php?s=1&cognome=D\x92" "Amico&nome=&dove=Roma"},
        {"ampersand and hash stay inside their values", Search::byName,
         {{SearchField::cognome, "Bianchi & Figli"}, {SearchField::nome, "Bar #1"}, {SearchField::citta, "100%"}},
         "/api/api.php?s=1&cognome=Bianchi+%26+Figli&nome=Bar+%231&dove=100%25"},
        {"house number 0", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "0"}, {SearchField::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=0"},
        {"house number -3", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "-3"}, {SearchField::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=-3"},
        {"house number $1F", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "$1F"}, {SearchField::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=31"},
        {"house number with a blank before", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, " 7"}, {SearchField::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = server.Requests().size();
        server.Add(Reply(200, ""));
        window.fields = c.fields;

        Run(c.search);

        ASSERT_EQ(server.Requests().size(), before + 1);
        EXPECT_EQ(RequestLine(server.Requests().back()), "GET " + c.target + " HTTP/1.1");
        EXPECT_EQ(engine.State().RequestURL, "http://" + server.HostPort() + c.target);
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

TEST_F(SearchesTest, FailedCheckFetchesNothingAndLeavesReplyFile)
{
    engine.State().UpdateChecked = true;
    struct Case {
        const char* name;
        Search search;
        Fields fields;
        std::string message;
    };
    const Case cases[] = {
        {"number empty", Search::reverse, {{SearchField::PrefNumTel, "02"}}, kNoPhone},
        {"prefix empty", Search::reverse, {{SearchField::NumTel, "1234567"}}, kNoPhone},
        {"surname empty", Search::byName, {{SearchField::nome, "Anna"}, {SearchField::citta, "Roma"}}, kNoSurname},
        {"surname checked before place", Search::byName, {{SearchField::nome, "Anna"}}, kNoSurname},
        {"place empty in the name search", Search::byName, {{SearchField::cognome, "Rossi"}}, kNoPlace},
        {"all address fields empty: the number first", Search::byAddress, {}, "'' is not a valid integer value"},
        {"house number 12/A", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "12/A"}, {SearchField::Localita, "Roma"}},
         "'12/A' is not a valid integer value"},
        {"house number 12bis", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "12bis"}, {SearchField::Localita, "Roma"}},
         "'12bis' is not a valid integer value"},
        {"house number with a blank after", Search::byAddress,
         {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "7 "}, {SearchField::Localita, "Roma"}},
         "'7 ' is not a valid integer value"},
        {"street empty", Search::byAddress, {{SearchField::NumCiv, "7"}, {SearchField::Localita, "Roma"}}, kNoStreet},
        {"place empty in the address search", Search::byAddress, {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "7"}},
         kNoPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(ReplyFilePath(temp.Path()), "left over");
        window.calls.clear();
        window.fields = c.fields;

        try {
            Run(c.search);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }

        EXPECT_TRUE(server.Requests().empty());
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(ReadWholeFile(ReplyFilePath(temp.Path())), "left over");
    }
}

TEST_F(SearchesTest, ReverseLookupSetsRequestUrlBeforeItsCheck)
{
    window.fields = {{SearchField::PrefNumTel, "02"}};
    EXPECT_THROW(engine.CercaNominativoClick(), Error);
    EXPECT_EQ(engine.State().RequestURL, "http://" + server.HostPort() + "/it/italy/Inverse.aspx?qPhone=02+");
}

TEST_F(SearchesTest, FailedFetchEndsWithIoError103AndNeverShowsTheEarlierContact)
{
    engine.State().UpdateChecked = true;
    server.Add(Reply(200, ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html")));
    server.Add(Reply(404, "Non ci sono risultati"));
    window.fields = {{SearchField::PrefNumTel, "051"}, {SearchField::NumTel, "1234567"}};
    engine.CercaNominativoClick();
    window.calls.clear();

    try {
        engine.CercaNominativoClick();
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
    }
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "show card"), 0);
    EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
    EXPECT_EQ(engine.State().ContactName, "Pasticceria Aurora");
}

TEST_F(SearchesTest, FailedDirectoryFetchEmptiesTheListAndEndsWithIoError103)
{
    engine.State().UpdateChecked = true;
    server.Add(Reply(200, "A~~~~B"));
    server.Add(Reply(500, "C"));
    window.fields = {{SearchField::Ind, "Via Po"}, {SearchField::NumCiv, "1"}, {SearchField::Localita, "Roma"}};
    engine.CercaLocClick();
    window.calls.clear();

    try {
        engine.CercaLocClick();
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
    }
    EXPECT_EQ(window.listText, "");
    ASSERT_GE(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[window.calls.size() - 2], "list: ");
    EXPECT_EQ(window.calls.back(), "show list");
    EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
}

TEST_F(SearchesTest, FailedUpdateCheckEndsFirstSearchBeforeItsRequest)
{
    server.Add(Reply(404));
    window.fields = {{SearchField::cognome, "Rossi"}, {SearchField::citta, "Torino"}};

    try {
        engine.CercaNumClick();
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(RequestLines(), std::vector<std::string> {"GET /lastver.txt HTTP/1.1"});
    EXPECT_FALSE(window.listShown);

    server.Add(Reply(200, "NORES"));
    try {
        engine.CercaNumClick();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "La ricerca non ha prodotto alcun risultato");
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RequestLine(server.Requests()[1]), "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Torino HTTP/1.1");
    EXPECT_EQ(window.listText, "NORES");
    EXPECT_TRUE(TempFolderIsEmpty());
}

// The exit status of a search by name as the windowed program makes it, by
// nobody, with TEMP unset and TMPDIR naming shared: 0 when the list is right.
int SearchByNameAsNobody(const std::string& shared, const std::string& host)
{
    ::unsetenv("TEMP");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", shared.c_str(), 1);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 100;
    test::FakeWindow window;
    LookupEngine engine(window, Hosts {host, host});
    engine.FormCreate();
    window.fields = {{SearchField::cognome, "Rossi"}, {SearchField::citta, "Roma"}};
    try {
        engine.CercaNumClick();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s (%s)\n", error.what(), engine.LastFetchFailure() ? engine.LastFetchFailure()->technical.c_str() : "");
        return 1;
    }
    engine.FormDestroy();
    return window.listText == "Rossi Mario\r\nRossi Anna" ? 0 : 2;
}

// Files another user left (or planted) in the shared /tmp at the names the
// program once used, and at its own folder's name, stop nobody's searches.
// The fault shows only for a user other than root: the test runs its search
// in a child that has become nobody, in a sticky folder that stands for /tmp.
TEST(SharedTempFolder, AnotherUsersFilesAtTheOldPathsStopNoSearch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's files needs root";
    const test::ScopedTempFolder shared(false);
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    for (const char* name : {"rubricontemp.tmp", "upd.tmp", "rubricon-65534"})
        WriteWholeFile(shared.File(name), "planted by root");
    test::ScriptedHttpServer server;
    server.Add(Reply(200, kVersionText));
    server.Add(Reply(200, "Rossi Mario~~~~Rossi Anna"));

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(SearchByNameAsNobody(shared.Path(), server.HostPort())),
        ::testing::ExitedWithCode(0), "");
    for (const char* name : {"rubricontemp.tmp", "upd.tmp", "rubricon-65534"})
        EXPECT_EQ(ReadWholeFile(shared.File(name)), "planted by root") << name;
}

} // namespace
} // namespace rubricon

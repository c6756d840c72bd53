/*
 * Runs the lookup engine's reverse, name and address searches against a scripted HTTP server and
 * checks the request lines sent, the values returned, the calls made on a fake window and the
 * files left in the temporary folder. Replies are queued before the search that uses them, and
 * requests pile up on the server for the length of a test. A first search asks for /lastver.txt
 * before its own request, so a test either queues a version reply as well or marks the update
 * check as done in the engine's state. The last test leaves the fixture and searches in a child
 * process under another user id.
 */
#include "engine/build_config.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/platform/platform.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "engine/text/text_rules.h"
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

// The main window's fields, as the cases name them.
enum class Field { cognome, nome, citta, Ind, NumCiv, Localita, PrefNumTel, NumTel };
using Fields = std::map<Field, std::string>;

// A field missing from the map reads as an empty string, so a case lists only the fields it fills,
// and leaving one out is how it tests an empty field.
std::string Get(const Fields& fields, Field field)
{
    const auto found = fields.find(field);
    return found == fields.end() ? std::string() : found->second;
}

// The messages are compared byte for byte. The accented letters are single bytes, 0xF2 for ò and
// 0xE0 for à, so the same text written in UTF-8 would not match.
const char* const kNoPhone = "Numero di telefono non specificato";
const char* const kNoSurname = "Il campo Cognome non pu\xF2 essere vuoto";
const char* const kNoPlace = "Il campo Localit\xE0 non pu\xF2 essere vuoto";
const char* const kNoStreet = "Il campo Inditizzo non pu\xF2 essere vuoto";

enum class Search { reverse, byName, byAddress };

// Cuts at the first CR LF, leaving method, target and version without the headers. Without a CR
// LF, find returns npos and substr gives back the whole text.
std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// Both services are the scripted server; each test scripts the replies it expects.
class SearchesTest : public test::FetchFixture {
protected:
    // The list's failure is thrown as the window reports it, once the list is shown.
    void Run(Search search, const Fields& f)
    {
        // A reverse lookup throws its own failure, while the two directory searches can return a
        // list that carries the failure until ThrowFailure raises it. Raising it here lets callers
        // catch the three kinds of search in one way.
        switch (search) {
        case Search::reverse: engine.ReverseLookup(Get(f, Field::PrefNumTel), Get(f, Field::NumTel)); break;
        case Search::byName:
            engine.NameSearch(Get(f, Field::cognome), Get(f, Field::nome), Get(f, Field::citta)).ThrowFailure();
            break;
        case Search::byAddress:
            engine.AddressSearch(Get(f, Field::Ind), Get(f, Field::NumCiv), Get(f, Field::Localita)).ThrowFailure();
            break;
        }
    }

    std::vector<std::string> RequestLines() const
    {
        std::vector<std::string> lines;
        for (const auto& request : server.Requests()) {
            lines.push_back(RequestLine(request));
        }
        return lines;
    }

    // The engine's reply file is placed in this folder, so an empty folder after a search shows
    // that the file was removed again. If the folder itself were gone, is_empty would throw and
    // the test would fail.
    bool TempFolderIsEmpty() const { return std::filesystem::is_empty(temp.Path()); }
};

TEST_F(SearchesTest, FirstSearchChecksLatestVersionFirstThenFillsCard)
{
    // The version text with a line end after it must still count as the current version: the
    // window is expected to receive no information message further down.
    server.Add(Reply(200, std::string(kVersionText) + "\r\n"));
    server.Add(Reply(200, ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html")));
    const ReversePage read = engine.ReverseLookup("051", "1234567");

    // Prefix and number are joined by '+', the query form of a blank, so 051 and 1234567 travel as
    // 051+1234567, whereas the contact's phone read from the page has no separator.
    const std::vector<std::string> expected = {"GET /lastver.txt HTTP/1.1",
                                               "GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"};
    EXPECT_EQ(RequestLines(), expected);
    EXPECT_TRUE(window.information.empty());
    EXPECT_EQ(read.contact.name, "Pasticceria Aurora");
    EXPECT_EQ(read.contact.phone, "0511234567");
    EXPECT_EQ(read.contact.town, "Bologna (BO)");
    EXPECT_EQ(read.contact.cap, "40121");
    EXPECT_EQ(read.contact.address, "Via delle Rose 12");
    // The link comes out absolute, with the host and port that served the page. The port belongs
    // to the running server, so the expected value has to be built here.
    EXPECT_EQ(read.contact.mapLink, "http://" + server.HostPort() + "/it/italy/map.aspx?id=42&z=15");
    EXPECT_TRUE(read.hadResult);
    EXPECT_TRUE(TempFolderIsEmpty());

    // The second search of the process makes only its own request.
    server.Add(Reply(200, "Rossi Mario, Via Po 1~~~~Rossi Anna, Via Po 3"));
    const DirectoryList list = engine.NameSearch("Rossi", "", "Torino");

    // The three are the version check, the reverse lookup and this name search, so index 2 is the
    // newest.
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(RequestLine(server.Requests()[2]), "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Torino HTTP/1.1");
    // Four tildes separate the entries in the service's reply, and the list shows a CR LF in their
    // place.
    EXPECT_EQ(list.text, "Rossi Mario, Via Po 1\r\nRossi Anna, Via Po 3");
    EXPECT_FALSE(list.failure);
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SearchesTest, RequestsGoOutByteForByte)
{
    // With the update check marked as done, a search makes just its own request, which the count
    // of one request per case below relies on.
    engine.State().UpdateChecked = true;
    struct Case {
        const char* name;
        Search search;
        Fields fields;
        // A std::string, so that "GET " + target compiles. Where a hex escape is followed by a
        // letter that is also a hex digit, the literal is split: in "D\x92" "Amico" the A would
        // otherwise be read as part of the escape.
        std::string target;
    };
    // In the directory searches a blank becomes '+', even around the place, a plain apostrophe is
    // dropped, and '&', '#' and '%' are escaped, while bytes such as 0xE0 and 0x92 go out raw. The
    // house number is sent as the integer it reads as: 007 gives 7, and $1F is hexadecimal, 1 * 16
    // + 15 = 31. The reverse lookup drops the blank before the prefix. Fields holding only blanks
    // or apostrophes are not refused as empty, although little or nothing of them is sent.
    const Case cases[] = {
        {"name search, name empty",
         Search::byName,
         {{Field::cognome, "De Luca"}, {Field::citta, "Reggio Emilia"}},
         "/api/api.php?s=1&cognome=De+Luca&nome=&dove=Reggio+Emilia"},
        {"name search, apostrophe and blanks around the place",
         Search::byName,
         {{Field::cognome, "D'Amico"}, {Field::nome, "Anna Maria"}, {Field::citta, " Roma "}},
         "/api/api.php?s=1&cognome=DAmico&nome=Anna+Maria&dove=+Roma+"},
        {"address search, raw byte 224 and leading zeros",
         Search::byAddress,
         {{Field::Ind, "Via dell'Orto"}, {Field::NumCiv, "007"}, {Field::Localita, "San Don\xE0 di Piave"}},
         "/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7"},
        {"reverse lookup, blank before the prefix",
         Search::reverse,
         {{Field::PrefNumTel, " 02"}, {Field::NumTel, "1234567"}},
         "/it/italy/Inverse.aspx?qPhone=02+1234567"},
        {"reverse lookup, only blanks",
         Search::reverse,
         {{Field::PrefNumTel, " "}, {Field::NumTel, "  "}},
         "/it/italy/Inverse.aspx?qPhone=+"},
        {"surname of apostrophes only",
         Search::byName,
         {{Field::cognome, "''"}, {Field::citta, "Roma"}},
         "/api/api.php?s=1&cognome=&nome=&dove=Roma"},
        {"typographic apostrophe stays",
         Search::byName,
         {{Field::cognome,
           "D\x92"
           "Amico"},
          {Field::citta, "Roma"}},
         "/api/api.php?s=1&cognome=D\x92"
         "Amico&nome=&dove=Roma"},
        {"ampersand and hash stay inside their values",
         Search::byName,
         {{Field::cognome, "Bianchi & Figli"}, {Field::nome, "Bar #1"}, {Field::citta, "100%"}},
         "/api/api.php?s=1&cognome=Bianchi+%26+Figli&nome=Bar+%231&dove=100%25"},
        {"house number 0",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "0"}, {Field::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=0"},
        {"house number -3",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "-3"}, {Field::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=-3"},
        {"house number $1F",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "$1F"}, {Field::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=31"},
        {"house number with a blank before",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, " 7"}, {Field::Localita, "Roma"}},
         "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the requests of earlier cases, so the check is for one more than
        // before, and back() is the request of this case.
        const auto before = server.Requests().size();
        // An empty body with status 200 is no failure: Run must return without throwing for the
        // three kinds of search.
        server.Add(Reply(200, ""));
        Run(c.search, c.fields);

        ASSERT_EQ(server.Requests().size(), before + 1);
        EXPECT_EQ(RequestLine(server.Requests().back()), "GET " + c.target + " HTTP/1.1");
        EXPECT_EQ(engine.State().RequestURL, "http://" + server.HostPort() + c.target);
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

TEST_F(SearchesTest, FailedCheckFetchesNothingAndLeavesReplyFile)
{
    // With the update check out of the way, a request seen by the server could come only from the
    // search itself.
    engine.State().UpdateChecked = true;
    struct Case {
        const char* name;
        Search search;
        Fields fields;
        std::string message;
    };
    // The order of the checks is part of what is tested: the surname comes before the place, and
    // the house number before street and place, so an address search with no fields complains
    // about '' as a number. A blank after the number is refused, though one before it is accepted,
    // and the message quotes the field as typed.
    const Case cases[] = {
        {"number empty", Search::reverse, {{Field::PrefNumTel, "02"}}, kNoPhone},
        {"prefix empty", Search::reverse, {{Field::NumTel, "1234567"}}, kNoPhone},
        {"surname empty", Search::byName, {{Field::nome, "Anna"}, {Field::citta, "Roma"}}, kNoSurname},
        {"surname checked before place", Search::byName, {{Field::nome, "Anna"}}, kNoSurname},
        {"place empty in the name search", Search::byName, {{Field::cognome, "Rossi"}}, kNoPlace},
        {"all address fields empty: the number first", Search::byAddress, {}, "'' is not a valid integer value"},
        {"house number 12/A",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "12/A"}, {Field::Localita, "Roma"}},
         "'12/A' is not a valid integer value"},
        {"house number 12bis",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "12bis"}, {Field::Localita, "Roma"}},
         "'12bis' is not a valid integer value"},
        {"house number with a blank after",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "7 "}, {Field::Localita, "Roma"}},
         "'7 ' is not a valid integer value"},
        {"street empty", Search::byAddress, {{Field::NumCiv, "7"}, {Field::Localita, "Roma"}}, kNoStreet},
        {"place empty in the address search",
         Search::byAddress,
         {{Field::Ind, "Via Po"}, {Field::NumCiv, "7"}},
         kNoPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The planted text serves as a marker. Had a search deleted or rewritten the reply file
        // before checking its fields, the comparison at the end of the case would show it.
        WriteWholeFile(ReplyFilePath(temp.Path()), "left over");
        window.calls.clear();

        try {
            Run(c.search, c.fields);
            // Reached only when Run returns normally. ADD_FAILURE does not leave the test, so the
            // remaining cases still run.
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
    // The empty number makes the lookup throw, yet the state already holds the URL: prefix 02, the
    // joining '+', then nothing.
    EXPECT_THROW(engine.ReverseLookup("02", ""), Error);
    EXPECT_EQ(engine.State().RequestURL, "http://" + server.HostPort() + "/it/italy/Inverse.aspx?qPhone=02+");
}

TEST_F(SearchesTest, FailedFetchEndsWithIoError103AndNeverShowsTheEarlierContact)
{
    engine.State().UpdateChecked = true;
    server.Add(Reply(200, ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html")));
    // Replies are used in order: the page fills the contact in the first lookup, and the 404 meets
    // the second.
    server.Add(Reply(404, "Non ci sono risultati"));
    engine.ReverseLookup("051", "1234567");
    // Drops the calls of the successful lookup, so the exact list compared below belongs to the
    // failed one alone.
    window.calls.clear();

    try {
        engine.ReverseLookup("051", "1234567");
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
    }
    // Equality with the whole list shows that no call displaying a contact follows the exchange.
    EXPECT_EQ(window.calls, (std::vector<std::string> {"status:  Ricerca in corso...", "exchange"}));
    EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
    // The state still holds the contact of the first lookup. A failed fetch does not clear it, so
    // code reading the state after an error must not take it for a new result.
    EXPECT_EQ(engine.State().ContactName, "Pasticceria Aurora");
}

TEST_F(SearchesTest, FailedDirectoryFetchEmptiesTheListAndEndsWithIoError103)
{
    engine.State().UpdateChecked = true;
    server.Add(Reply(200, "A~~~~B"));
    server.Add(Reply(500, "C"));
    EXPECT_EQ(engine.AddressSearch("Via Po", "1", "Roma").text, "A\r\nB");
    window.calls.clear();

    // The search returns even though the server answered 500. The failure travels in the list, and
    // ThrowFailure raises it, so the caller can show the empty list first.
    const DirectoryList list = engine.AddressSearch("Via Po", "1", "Roma");
    try {
        list.ThrowFailure();
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
    }
    EXPECT_EQ(list.text, "");
    // The status is set both before and after the exchange, unlike in a failed reverse lookup,
    // which sets it once.
    EXPECT_EQ(window.calls,
              (std::vector<std::string> {"status:  Ricerca in corso...", "exchange", "status:  Ricerca in corso..."}));
    EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
}

TEST_F(SearchesTest, FailedUpdateCheckEndsFirstSearchBeforeItsRequest)
{
    server.Add(Reply(404));

    try {
        // Here the search itself throws, without returning a list, because the failure comes from
        // the update check that precedes the directory request.
        engine.NameSearch("Rossi", "", "Torino");
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(RequestLines(), std::vector<std::string> {"GET /lastver.txt HTTP/1.1"});

    // One reply is enough for the second search: a failed update check is not repeated, so the
    // request count ends at two, one for the version and one for the name.
    server.Add(Reply(200, "NORES"));
    const DirectoryList list = engine.NameSearch("Rossi", "", "Torino");
    try {
        list.ThrowFailure();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "La ricerca non ha prodotto alcun risultato");
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RequestLine(server.Requests()[1]), "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Torino HTTP/1.1");
    // The service's marker for no result stays in the list as text, while the failure carries the
    // message for the user.
    EXPECT_EQ(list.text, "NORES");
    EXPECT_TRUE(TempFolderIsEmpty());
}

// The exit status of a search by name as the windowed program makes it, by
// nobody, with TEMP unset and TMPDIR naming shared: 0 when the list is right.
int SearchByNameAsNobody(const std::string& shared, const std::string& host)
{
    ::unsetenv("TEMP");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", shared.c_str(), 1);
    // The group has to change first, since a process that has given up root through setuid may no
    // longer change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        // The exit codes tell the causes apart: 100 when the user could not be changed, 1 when the
        // search threw, 2 when the list was wrong.
        return 100;
    }
    test::FakeWindow window;
    // TempDirectory() is evaluated here, after the environment and the user id have changed, so
    // the folder is chosen for user 65534 under TMPDIR. Both services are given the same scripted
    // host.
    LookupEngine engine(window, Hosts {host, host}, TempDirectory());
    engine.StartUp();
    DirectoryList list;
    try {
        list = engine.NameSearch("Rossi", "", "Roma");
        list.ThrowFailure();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s (%s)\n", error.what(),
                     engine.LastFetchFailure() ? engine.LastFetchFailure()->technical.c_str() : "");
        return 1;
    }
    engine.ShutDown();
    return list.text == "Rossi Mario\r\nRossi Anna" ? 0 : 2;
}

// Files another user left (or planted) in the shared /tmp at the names the
// program once used, and at its own folder's name, stop nobody's searches.
// The fault shows only for a user other than root: the test runs its search
// in a child that has become nobody, in a sticky folder that stands for /tmp.
TEST(SharedTempFolder, AnotherUsersFilesAtTheOldPathsStopNoSearch)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's files needs root";
    }
    const test::ScopedTempFolder shared(false);
    // The sticky bit in 01777 lets everyone create entries, but only an entry's owner, the
    // folder's owner or root may remove or rename them. The child therefore cannot clear root's
    // files out of its way.
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    // The last name is the one the engine would give the folder of user 65534. With a plain file
    // standing there, the search has to use another folder.
    for (const char* name : {"rubricontemp.tmp", "upd.tmp", "rubricon-65534"}) {
        WriteWholeFile(shared.File(name), "planted by root");
    }
    test::ScriptedHttpServer server;
    server.Add(Reply(200, kVersionText));
    server.Add(Reply(200, "Rossi Mario~~~~Rossi Anna"));

    // In this style the child is a fresh run of the test binary that repeats this test up to the
    // exit statement, instead of a bare fork of a process that may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit turns the function's result into the child's exit status without running
    // destructors or atexit handlers.
    EXPECT_EXIT(std::_Exit(SearchByNameAsNobody(shared.Path(), server.HostPort())), ::testing::ExitedWithCode(0), "");
    for (const char* name : {"rubricontemp.tmp", "upd.tmp", "rubricon-65534"}) {
        EXPECT_EQ(ReadWholeFile(shared.File(name)), "planted by root") << name;
    }
}

} // namespace
} // namespace rubricon

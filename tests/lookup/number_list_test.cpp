/*
 * Exercises the numeri command, which reads one number per line and prints one result per line.
 * RunNumbers feeds a text to RunLookup against a scripted server and collects the exit status,
 * both outputs and the request lines. Directory decides the reply from the number asked, so a
 * single input can mix successes, failures and a server that never answers. Two tests at the end
 * do without the server: one calls RunNumberList with a ready answer to watch the progress count,
 * the other checks TabLine alone.
 */
#include "engine/build_config.h"
#include "engine/text/text_rules.h"
#include "lookup/lookups/lookup_command.h"
#include "lookup/lookups/number_list.h"
#include "lookup/output/caller_output.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rubricon::lookup {
namespace {

using test::ReadWholeFile;
using test::Reply;
using test::ScriptedHttpServer;
using test::ScriptedReply;

const std::string kWorkedExample =
    ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");
// Includes the method, so a single prefix test checks both the method and the path.
constexpr const char* kReversePath = "GET /it/italy/Inverse.aspx?qPhone=";

std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// Per number: 051 1111111 has no holder, 051 2222222 fails,
// 051 3333333 never answers; every other number's holder is "Titolare" and the number.
ScriptedReply Directory(const std::string& request)
{
    const std::string line = RequestLine(request);
    if (!line.starts_with(kReversePath)) {
        return Reply(404);
    }
    // The search for the end starts at 4 to pass over the space after GET. The prefix has 34
    // characters, so for 051+1234567 the next space is at 45 and the length is 45 - 34 = 11.
    const std::string asked =
        line.substr(std::string(kReversePath).size(), line.find(' ', 4) - std::string(kReversePath).size());
    if (asked == "051+1111111") {
        return Reply(200, "<html>nessun risultato</html>");
    }
    if (asked == "051+2222222") {
        return Reply(500);
    }
    if (asked == "051+3333333") {
        // The connection stays without an answer, so only the caller's own time limit can end this
        // lookup.
        ScriptedReply never;
        never.hang = true;
        return never;
    }
    // The number is written into the holder's name, so each output line proves which request it
    // came from. The town is put in as the Windows-1252 byte EC, and the tests expect it back as
    // UTF-8 in "Forlì".
    return Reply(
        200, ReplaceAll(ReplaceAll(kWorkedExample, "Pasticceria Aurora", "Titolare " + asked), "Bologna", "Forl\xEC"));
}

// Holds copies, because the server and the streams are gone once RunNumbers returns.
struct ListRun {
    int status;
    std::string out, err;
    std::vector<std::string> requests;
    // The server's address differs from run to run; tests need it to take the address out of map
    // links.
    std::string host;
};

ListRun RunNumbers(const std::vector<std::string>& arguments, const std::string& input)
{
    ScriptedHttpServer server;
    server.AnswerWith(Directory);
    std::istringstream in(input);
    std::ostringstream out, err;
    const Hosts hosts {server.HostPort(), server.HostPort()};
    // Braced initialisers are evaluated from left to right, so RunLookup has finished before the
    // two streams are read. The same expressions as arguments of an ordinary call would have no
    // such order.
    ListRun run {RunLookup(arguments, hosts, in, out, err), out.str(), err.str(), {}, server.HostPort()};
    for (const auto& request : server.Requests()) {
        run.requests.push_back(RequestLine(request));
    }
    return run;
}

TEST(Numeri, OneLinePerNumberAndOneUpdateCheck)
{
    // Mixes both kinds of line end with an empty line and one of spaces only; these two give no
    // output and no request. The first column repeats the number as written, while the request
    // drops +39 and splits off the area code: "+39 0515555555" is asked as 051+5555555.
    const ListRun run = RunNumbers({"numeri"}, "051 1234567\r\n\n  \n+39 0515555555\n3471234567\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "051 1234567\tTitolare 051+1234567\tForlì (BO)\n"
              "+39 0515555555\tTitolare 051+5555555\tForlì (BO)\n"
              "3471234567\tTitolare 347+1234567\tForlì (BO)\n");
    EXPECT_EQ(run.err, "");
    // The whole list is compared, so a request beyond the one for each number would fail here.
    EXPECT_EQ(run.requests, (std::vector<std::string> {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1",
                                                       "GET /it/italy/Inverse.aspx?qPhone=051+5555555 HTTP/1.1",
                                                       "GET /it/italy/Inverse.aspx?qPhone=347+1234567 HTTP/1.1"}));
}

TEST(Numeri, AFailedLineNeverStopsTheOthers)
{
    // Four different failures come before a good number: no holder, a server error, a foreign
    // number and a text that is no number.
    const std::string input = "0511111111\n0512222222\n+33 1 42 68 53 00\nunknown\n0511234567\n";
    const ListRun run = RunNumbers({"numeri"}, input);
    // Status 3 means that the list was worked through but some line failed; a set-up error gives 1
    // instead.
    EXPECT_EQ(run.status, 3);
    // A failed line keeps its number and two empty columns, so output lines still match the input
    // one to one. The reasons go to standard error, each led by the number as given.
    EXPECT_EQ(run.out,
              "0511111111\t\t\n0512222222\t\t\n+33 1 42 68 53 00\t\t\nunknown\t\t\n"
              "0511234567\tTitolare 051+1234567\tForlì (BO)\n");
    EXPECT_EQ(run.err,
              "0511111111: La pagina ricevuta non contiene un risultato riconoscibile\n"
              "0512222222: I/O error 103. (il server ha risposto 500)\n"
              "+33 1 42 68 53 00: Il numero +33 1 42 68 53 00 non è un numero italiano.\n"
              "unknown: Numero di telefono non valido: unknown.\n");
    // Numbers that are not Italian or not valid are never sent.
    EXPECT_EQ(run.requests.size(), 3u);
}

TEST(Numeri, JsonLinesWithTheNumberAsGiven)
{
    // The last line is a quote, a backslash and a control character, to show that the input is
    // escaped when it is repeated in the object.
    const ListRun run = RunNumbers({"--json", "numeri"}, "051 1234567\n0511111111\n+44 20 7946 0958\n\"\\\x01\n");
    EXPECT_EQ(run.status, 3);
    // A valid Italian number keeps its type and district even when the lookup fails, as 0511111111
    // does. The foreign and the invalid one have only the error.
    EXPECT_EQ(
        ReplaceAll(run.out, run.host, "{HOST}"),
        "{\"ingresso\": \"051 1234567\", \"nominativo\": \"Titolare 051+1234567\", \"numero\": \"0511234567\", "
        "\"comune\": \"Forlì (BO)\", \"cap\": \"40121\", \"indirizzo\": \"Via delle Rose 12\", "
        "\"mappa\": \"http://{HOST}/it/italy/map.aspx?id=42&z=15\", \"tipo\": \"fisso\", \"distretto\": \"Bologna\"}\n"
        "{\"ingresso\": \"0511111111\", \"errore\": \"La pagina ricevuta non contiene un risultato riconoscibile\", "
        "\"tipo\": \"fisso\", \"distretto\": \"Bologna\"}\n"
        "{\"ingresso\": \"+44 20 7946 0958\", \"errore\": \"Il numero +44 20 7946 0958 non è un numero italiano.\"}\n"
        "{\"ingresso\": \"\\\"\\\\\\u0001\", \"errore\": \"Numero di telefono non valido: \\\"\\\\\\u0001\"}\n");
    // In JSON the error is part of the line's own object, so standard error has nothing to add.
    EXPECT_EQ(run.err, "");
}

TEST(Numeri, TheLimitHoldsForEachNumber)
{
    // The first number uses up its full 2 seconds. If the limit covered the whole run, nothing
    // would be left for the second, which must still be found.
    const ListRun run = RunNumbers({"numeri", "--limite", "2"}, "0513333333\n0511234567\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "0513333333\t\t\n0511234567\tTitolare 051+1234567\tForlì (BO)\n");
    EXPECT_EQ(run.err, "0513333333: La ricerca non si è conclusa entro il tempo limite. (tempo scaduto)\n");
}

// A caller field of any size is refused before it is parsed, and the next number goes on.
TEST(Numeri, ALineLongerThanAnyNumberIsRefusedAtOnce)
{
    // 1 << 20 is 1,048,576 zeros. The limit of 30 seconds belongs to each lookup and is not what
    // ends this one.
    const std::string huge(1 << 20, '0');
    const ListRun run = RunNumbers({"numeri", "--limite", "30"}, huge + "\n0511234567\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, huge + "\t\t\n0511234567\tTitolare 051+1234567\tForlì (BO)\n");
    // The line is led by the input in full, but the message itself quotes only the first 24
    // characters and an ellipsis.
    EXPECT_EQ(run.err, huge + ": Numero di telefono troppo lungo: " + std::string(24, '0') + "….\n");
}

// Files saved by Windows editors start with a byte-order mark.
TEST(Numeri, AByteOrderMarkIsNotPartOfTheFirstNumber)
{
    // The literal is split after the mark because a hexadecimal escape takes in all the hex digits
    // that follow; in one piece, \xBF would swallow the number.
    const ListRun run = RunNumbers({"numeri"},
                                   "\xEF\xBB\xBF"
                                   "0511234567\r\n0515555555\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0511234567\tTitolare 051+1234567\tForlì (BO)\n0515555555\tTitolare 051+5555555\tForlì (BO)\n");
    EXPECT_EQ(run.err, "");
}

TEST(Numeri, EmptyInputIsSuccess)
{
    const ListRun run = RunNumbers({"numeri"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.requests.empty());
}

TEST(Numeri, AProxyPortRefusedIsASetUpError)
{
    // The port is refused before the list starts, so there is one message without a number in
    // front, no output line and no request.
    const ListRun run = RunNumbers({"numeri", "--proxy", "127.0.0.1:porta"}, "0511234567\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Porta del proxy non valida!\n");
    EXPECT_TRUE(run.requests.empty());
}

TEST(RunNumberList, ProgressCountsOnStandardErrorOnly)
{
    CallerAnswer found;
    found.outcome = LookupOutcome::found;
    found.contact.name = "Rossi";
    found.contact.town = "Roma";
    std::istringstream in("0612345678\n0612345679\n");
    std::ostringstream out, err;
    const int status =
        RunNumberList([&](const std::string&, const std::string&, LookupClock::time_point) { return found; }, in, out,
                      err, false, true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "0612345678\tRossi\tRoma\n0612345679\tRossi\tRoma\n");
    // A carriage return and the sequence ESC [ K clear the line before each count, so the new
    // count replaces the old one. The line end comes only after the last, and one number takes the
    // singular.
    EXPECT_EQ(err.str(), "\r\x1B[K1 numero\r\x1B[K2 numeri\n");
}

TEST(TabLine, ControlCharactersCannotBreakTheColumns)
{
    // Tabs and line ends inside a field become spaces, one for each character, hence two between
    // Bar and Sport. Other controls become question marks, so the only tabs left are the two
    // between the columns.
    EXPECT_EQ(TabLine({"06\t1", "Bar\r\nSport", "Forl\xEC\x1B[2J\x7F"}), "06 1\tBar  Sport\tForlì?[2J?\n");
}

} // namespace
} // namespace rubricon::lookup

/*
 * Runs the built programs as child processes and compares their exit status, stdout, stderr and,
 * where a server is involved, the requests that reached it. The lookups are pointed at a scripted
 * local server through two environment variables, one for the reverse-lookup site and one for the
 * directory service, which also answers the update check. A server must have its replies queued,
 * or its answering function set, before the program starts. Temporary folders are checked
 * afterwards, because a run must leave nothing of its own in them.
 */
#include "engine/build_config.h"
#include "engine/text/text_rules.h"
#include "loopback.h"
#include "piped_program.h"
#include "run_program.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rubricon {
namespace {

using test::FileExists;
using test::FolderEntries;
using test::ProgramOutcome;
using test::RawReply;
using test::ReadWholeFile;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::WriteWholeFile;

// Runs the built program with only the given environment.
ProgramOutcome RunLookup(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const std::string& folder)
{
    // The folder receives the captured output as two files named stdout and stderr. A test that
    // passes its TEMP folder here must expect those two entries in it, and a test that wants TEMP
    // empty must pass another folder.
    return test::RunProgram(RUBRICON_LOOKUP_EXECUTABLE, arguments, environment, folder);
}

std::string RequestLine(const std::string& request)
{
    // Without a line end, find gives npos and substr returns the whole text, so an odd or empty
    // request shows up in a comparison instead of throwing.
    return request.substr(0, request.find("\r\n"));
}

// Read during static initialisation, before any test runs, so the fixtures folder fixed at build
// time must exist where the tests run.
const std::string kWorkedExample =
    ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");
// Ends with a line break because the download address follows on a line of its own.
const std::string kNewVersion =
    "E' disponibile per il download una nuova versione di Rubricon.\n"
    "Per assicurare un corretto funzionamento dell'applicazione si consiglia di aggiornare.\n";

// Every case talks to a fresh scripted server that stands for both services; "{HOST}" in
// the expectations stands for its address.
TEST(RubriconLookup, RunsAgainstTheScriptedServices)
{
    // Built before the table because the rows that test the time limit copy it. With this reply
    // the program gets no answer, so only --limite can end the run.
    ScriptedReply hang;
    hang.hang = true;
    struct Case {
        const char* name;
        // May hold "{HOST}" too, which is how the proxy rows pass the server's address on the
        // command line.
        std::vector<std::string> arguments;
        // Empty for the rows in which the program must give up before it sends anything. Those
        // rows also expect an empty list of requests.
        std::vector<ScriptedReply> replies;
        // 0 is success, 1 an error, 2 a command line or value the program cannot take, 3 no
        // result, 4 the time limit passed.
        int status;
        // Compared whole, line breaks included. With --json a failure goes to stdout as an object
        // and stderr stays empty, but the notice that there are no updates still goes to stderr,
        // beside an empty object on stdout.
        std::string out, err;
        // Request lines in the order received. The values are in Windows-1252 and then
        // form-encoded: "Caffè & Co" is sent as Caff, the byte E8, then +%26+Co. House number
        // "007" is sent as 7, and "Via dell'Orto" loses its apostrophe.
        std::vector<std::string> requests;
        // Such a request line carries the full URL with the service's name, not just the path,
        // since the proxy has to know where to send it.
        bool viaProxy = false;
    };
    // Search results are separated by "~~~~", and a separator at the end adds no empty result:
    // "A~~~~B~~~~" gives two. For numero, one recognised marker in the page is enough for status
    // 0, and the fields not found are printed empty. The number itself comes from the arguments,
    // as the page with only a name shows: 02 and 1234567 give 021234567. A whole number is split
    // by the program, so +39 051 1234567 asks for 051+1234567, and only this form adds "tipo" and,
    // for a landline, "distretto" to the JSON.
    const Case cases[] = {
        {"numero prints six lines",
         {"numero", "051", "1234567"},
         {Reply(200, kWorkedExample)},
         0,
         "Nominativo: Pasticceria Aurora\nNumero di telefono: 0511234567\nComune: Bologna (BO)\nCAP: 40121\n"
         "Indirizzo: Via delle Rose 12\nMappa: http://{HOST}/it/italy/map.aspx?id=42&z=15\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"numero as JSON",
         {"--json", "numero", "051", "1234567"},
         {Reply(200, kWorkedExample)},
         0,
         "{\"nominativo\": \"Pasticceria Aurora\", \"numero\": \"0511234567\", \"comune\": \"Bologna (BO)\", "
         "\"cap\": \"40121\", \"indirizzo\": \"Via delle Rose 12\", \"mappa\": "
         "\"http://{HOST}/it/italy/map.aspx?id=42&z=15\"}\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"nome from UTF-8 arguments to UTF-8 lines",
         {"nome", "Caffè & Co", "", "Forlì"},
         {Reply(200, "Caff\xE8 & Co, Corso Garibaldi 1~~~~Caff\xE8 & Co, Via Emilia 9")},
         0,
         "Caffè & Co, Corso Garibaldi 1\nCaffè & Co, Via Emilia 9\n",
         "",
         {"GET /api/api.php?s=1&cognome=Caff\xE8+%26+Co&nome=&dove=Forl\xEC HTTP/1.1"}},
        {"indirizzo as JSON",
         {"indirizzo", "Via dell'Orto", "007", "San Donà di Piave", "--json"},
         {Reply(200, "A~~~~B~~~~")},
         0,
         "{\"risultati\": [{\"testo\": \"A\"}, {\"testo\": \"B\"}]}\n",
         "",
         {"GET /api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7 HTTP/1.1"}},
        {"no result: status 3, the message on stderr only",
         {"nome", "Rossi", "", "Roma"},
         {Reply(200, "NORES")},
         3,
         "",
         "La ricerca non ha prodotto alcun risultato.\n",
         {"GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"out of service as JSON",
         {"--json", "nome", "Rossi", "", "Roma"},
         {Reply(200, "OOO")},
         1,
         "{\"errore\": \"Il servizio non è al momento disponibile. Riprovare più tardi.\"}\n",
         "",
         {"GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"failed fetch: the error, then its cause",
         {"numero", "02", "1234567"},
         {Reply(404)},
         1,
         "",
         "I/O error 103.\nil server ha risposto 404\n",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"failed fetch as JSON",
         {"--json", "nome", "Rossi", "", "Roma"},
         {Reply(500)},
         1,
         "{\"errore\": \"I/O error 103.\", \"dettaglio\": \"il server ha risposto 500\"}\n",
         "",
         {"GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"failed update check: its own error, then its cause",
         {"aggiornamenti"},
         {Reply(503)},
         1,
         "",
         "File not found.\nil server ha risposto 503\n",
         {"GET /lastver.txt HTTP/1.1"}},
        {"connection closed before the reply",
         {"aggiornamenti"},
         {RawReply("")},
         1,
         "",
         "File not found.\nil server ha chiuso la connessione\n",
         {"GET /lastver.txt HTTP/1.1"}},
        {"an error that no fetch caused has no second line",
         {"nome", "Rossi", "", "Roma"},
         {Reply(200, "NORES")},
         3,
         "",
         "La ricerca non ha prodotto alcun risultato.\n",
         {"GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"a number the site does not list: status 3, as for any search with no result",
         {"numero", "02", "1234567"},
         {Reply(200, "<html><body>Non ci sono risultati per la ricerca</body></html>")},
         3,
         "",
         "Numero telefonico non presente in elenco oppure non valido.\n",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"a page without a result: status 3, nothing on stdout",
         {"numero", "02", "1234567"},
         {Reply(200, "<html><body>Servizio in manutenzione</body></html>")},
         3,
         "",
         "La pagina ricevuta non contiene un risultato riconoscibile\n",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"an empty page: status 3 as JSON",
         {"--json", "numero", "02", "1234567"},
         {Reply(200, "")},
         3,
         "{\"errore\": \"La pagina ricevuta non contiene un risultato riconoscibile\"}\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"the name marker alone is a result",
         {"numero", "02", "1234567"},
         {Reply(200, "<div class=\"result-item\"><div class=\"result-head\"><h3>1. Bar Sport<!--Rank=1-->")},
         0,
         "Nominativo: Bar Sport\nNumero di telefono: 021234567\nComune: \nCAP: \nIndirizzo: \nMappa: "
         "http://{HOST}/it/italy/\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"the address marker alone is a result",
         {"numero", "02", "1234567"},
         {Reply(200,
                "<div class=\"result-box-col\"><div><strong>Via Po 1, 10123 "
                "Torino</strong></div>\" class=\"result-link-map\"")},
         0,
         "Nominativo: \nNumero di telefono: 021234567\nComune: Torino\nCAP: 10123\nIndirizzo: Via Po 1\n"
         "Mappa: http://{HOST}/it/italy/Torino</strong></div>\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"empty field check", {"numero", "", "1234567"}, {}, 1, "", "Numero di telefono non specificato.\n", {}},
        {"character that Windows-1252 lacks",
         {"nome", "Ωmega", "", "Roma"},
         {},
         2,
         "",
         "Il valore di COGNOME contiene un carattere che Windows-1252 non rappresenta.\n",
         {}},
        {"new version announced on stderr",
         {"aggiornamenti"},
         {Reply(200, "2.0.2.0\r\n")},
         0,
         "",
         kNewVersion + "http://{HOST}/downloads.php\n",
         {"GET /lastver.txt HTTP/1.1"}},
        {"nothing new",
         {"aggiornamenti", "--json"},
         {Reply(200, std::string(kVersionText) + "\r\n")},
         0,
         "{}\n",
         "Non sono disponibili aggiornamenti.\n",
         {"GET /lastver.txt HTTP/1.1"}},
        {"through the proxy",
         {"--proxy", "{HOST}", "nome", "Rossi", "", "Roma"},
         {Reply(200, "A")},
         0,
         "A\n",
         "",
         {"GET http://directory.test/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"},
         true},
        {"the proxy's own error names it",
         {"--proxy", "{HOST}", "nome", "Rossi", "", "Roma"},
         {Reply(502)},
         1,
         "",
         "I/O error 103.\nil proxy {HOST} ha risposto 502\n",
         {"GET http://directory.test/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"},
         true},
        {"the site's error through the proxy says so",
         {"--proxy", "{HOST}", "--json", "nome", "Rossi", "", "Roma"},
         {Reply(404)},
         1,
         "{\"errore\": \"I/O error 103.\", \"dettaglio\": \"il server ha risposto 404 (attraverso il proxy "
         "{HOST})\"}\n",
         "",
         {"GET http://directory.test/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"},
         true},
        {"proxy port refused like the proxy editor's",
         {"--proxy", "127.0.0.1:porta", "aggiornamenti"},
         {},
         1,
         "",
         "Porta del proxy non valida!\n",
         {}},
        {"wrong command line",
         {"nome", "Rossi", "Roma"},
         {},
         2,
         "",
         "Il comando nome vuole 3 argomenti: COGNOME NOME DOVE.\n",
         {}},
        {"wrong command line as JSON",
         {"--json", "--verbose", "aggiornamenti"},
         {},
         2,
         "{\"errore\": \"Opzione sconosciuta: --verbose (vedere --help)\"}\n",
         "",
         {}},
        {"past the limit: its own message and status",
         {"--limite", "0.5", "numero", "051", "1234567"},
         {hang},
         4,
         "",
         "La ricerca non si è conclusa entro il tempo limite.\ntempo scaduto\n",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        // Loading the phone-number tables counts against the limit too: 3 s leave room for it on a loaded machine.
        {"the limit covers a whole number's lookup, as JSON",
         {"--json", "--limite=3", "numero", "0511234567"},
         {hang},
         4,
         "{\"errore\": \"La ricerca non si è conclusa entro il tempo limite.\", \"dettaglio\": \"tempo scaduto\", "
         "\"tipo\": \"fisso\", \"distretto\": \"Bologna\"}\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"the limit bounds the searches too",
         {"nome", "Rossi", "", "Roma", "--limite", "0.5"},
         {hang},
         4,
         "",
         "La ricerca non si è conclusa entro il tempo limite.\ntempo scaduto\n",
         {"GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"within the limit nothing changes",
         {"--limite", "30", "numero", "051", "1234567"},
         {Reply(200, kWorkedExample)},
         0,
         "Nominativo: Pasticceria Aurora\nNumero di telefono: 0511234567\nComune: Bologna (BO)\nCAP: 40121\n"
         "Indirizzo: Via delle Rose 12\nMappa: http://{HOST}/it/italy/map.aspx?id=42&z=15\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"an invalid whole number is never sent",
         {"numero", "02"},
         {},
         1,
         "",
         "Numero di telefono non valido: 02.\n",
         {}},
        {"a foreign number is never sent",
         {"--json", "numero", "+33 1 42 68 53 00"},
         {},
         1,
         "{\"errore\": \"Il numero +33 1 42 68 53 00 non è un numero italiano.\"}\n",
         "",
         {}},
        {"a whole number: the same six lines",
         {"numero", "+39 051 1234567"},
         {Reply(200, kWorkedExample)},
         0,
         "Nominativo: Pasticceria Aurora\nNumero di telefono: 0511234567\nComune: Bologna (BO)\nCAP: 40121\n"
         "Indirizzo: Via delle Rose 12\nMappa: http://{HOST}/it/italy/map.aspx?id=42&z=15\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"a whole number as JSON: kind and district",
         {"--json", "numero", "0511234567"},
         {Reply(200, kWorkedExample)},
         0,
         "{\"nominativo\": \"Pasticceria Aurora\", \"numero\": \"0511234567\", \"comune\": \"Bologna (BO)\", "
         "\"cap\": \"40121\", \"indirizzo\": \"Via delle Rose 12\", \"mappa\": "
         "\"http://{HOST}/it/italy/map.aspx?id=42&z=15\", "
         "\"tipo\": \"fisso\", \"distretto\": \"Bologna\"}\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"a mobile split after its operator code; kind even on failure",
         {"--json", "numero", "0039 347 1234567"},
         {Reply(200, "")},
         3,
         "{\"errore\": \"La pagina ricevuta non contiene un risultato riconoscibile\", \"tipo\": \"mobile\"}\n",
         "",
         {"GET /it/italy/Inverse.aspx?qPhone=347+1234567 HTTP/1.1"}},
    };
    // Each row has its own folder and server, so neither leftover files nor unused replies can
    // pass from one row to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        // Queued before the program starts, since its request may arrive at any moment after that.
        for (const auto& reply : c.replies) {
            server.Add(reply);
        }
        // Used on the arguments and on both expected outputs, because the server's address is
        // known only once it exists. Text without "{HOST}" comes back unchanged.
        const auto withHost = [&server](const std::string& text) {
            return ReplaceAll(text, "{HOST}", server.HostPort());
        };

        // Through the proxy the services' names are never looked up: the scripted server gets every request.
        const std::string services = c.viaProxy ? "directory.test" : server.HostPort();
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments) {
            arguments.push_back(withHost(argument));
        }
        // The program sees these three variables and nothing else of the test's environment, so
        // settings on the developer's machine cannot change a result. Both services share one
        // address and are told apart by the path requested.
        const ProgramOutcome outcome = RunLookup(
            arguments,
            {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services, "RUBRICON_DIRECTORY_HOST=" + services},
            temp.Path());

        // These checks do not stop the row, so a wrong status still comes with the output and the
        // requests that explain it.
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, withHost(c.out));
        EXPECT_EQ(outcome.err, withHost(c.err));
        // Only the first line of each request is kept, which leaves the headers out of the
        // comparison.
        std::vector<std::string> requests;
        for (const auto& request : server.Requests()) {
            requests.push_back(RequestLine(request));
        }
        // Compares number and order as well as content, so an extra request, such as a retry or an
        // unasked update check, fails the row.
        EXPECT_EQ(requests, c.requests);
        // Each run's own folder is gone with everything in it, whatever the outcome.
        EXPECT_EQ(FolderEntries(temp.Path()), (std::vector<std::string> {"stderr", "stdout"}));
    }
}

// The page of one number's holder, in the layout the reader cuts.
std::string HolderPage(const std::string& number)
{
    // Only the name is changed. The program prints the number from its own arguments, so the name
    // alone shows whose page it really read.
    return ReplaceAll(kWorkedExample, "Pasticceria Aurora", "Titolare " + number);
}

// Answers every reverse lookup with a page naming that number's holder.
ScriptedReply PagePerNumber(const std::string& request)
{
    // For "GET /it/italy/Inverse.aspx?qPhone=06+1234567 HTTP/1.1" the prefix ends just after
    // "06+", and the next space closes the number, leaving "1234567".
    const std::string line = RequestLine(request);
    const std::string prefix = "GET /it/italy/Inverse.aspx?qPhone=06+";
    // Only prefix 06 is answered. Any other number, a directory search or the update check gets
    // 404, so a test that uses this function must ask for 06 if it wants a holder.
    if (line.starts_with(prefix)) {
        const std::string number = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
        return Reply(200, HolderPage(number));
    }
    return Reply(404);
}

// A refused connection to the directory service on this machine means the
// service is not running: the detail line says how to start it, and only then.
TEST(RubriconLookup, RefusedLocalServiceSaysHowToStartIt)
{
    // "{SERVICE}" is filled in with the directory service's address when a row is compared. In
    // these literals a hex escape swallows every hex digit that follows it, so the text right
    // after one must not begin with 0-9 or a-f.
    const std::string hint =
        ": il servizio elenchi locale ({SERVICE}) non \xC3\xA8 in esecuzione: avviarlo con "
        "\xC2\xABsudo systemctl start rubricon-directory\xC2\xBB, o con \xC2\xABrubricon-directory "
        "serve\xC2\xBB da una copia compilata";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Decides which of the two services gets the refused address. The other one gets the
        // scripted server.
        bool directoryDown; // else only the reverse-lookup site is down
        std::string err;
    };
    // The update check counts as a use of the directory service, so it gets the hint as well. The
    // reverse-lookup row is refused on this same machine and still gets none: the hint depends on
    // the service, not on the address. In the last row the proxy and the stopped service share one
    // address, and the message must still blame the proxy.
    const std::vector<Case> cases {
        {"a search meets the stopped service",
         {"nome", "Rossi", "", "Roma"},
         true,
         "I/O error 103.\nconnessione rifiutata" + hint + "\n"},
        {"the update check, when asked, meets the stopped service",
         {"aggiornamenti"},
         true,
         "File not found.\nconnessione rifiutata" + hint + "\n"},
        {"another host refused is only refused",
         {"numero", "02", "1234567"},
         false,
         "I/O error 103.\nconnessione rifiutata\n"},
        {"through a proxy the refusal is the proxy's",
         {"--proxy", "{DOWN}", "aggiornamenti"},
         true,
         "File not found.\nil proxy {DOWN} ha rifiutato la connessione\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        server.AnswerWith(PagePerNumber);
        // Nothing may listen on this port, because each row depends on the connection being
        // refused and not left waiting.
        const std::string down = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
        // Exactly one of the two addresses is dead. With directoryDown set, directory is the dead
        // one and reverse the server; otherwise they change places.
        const std::string directory = c.directoryDown ? down : server.HostPort();
        const std::string reverse = c.directoryDown ? server.HostPort() : down;
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments) {
            // Chosen at run time, so the proxy row can only name it through the placeholder.
            arguments.push_back(ReplaceAll(argument, "{DOWN}", down));
        }

        const ProgramOutcome outcome = RunLookup(
            arguments,
            {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + reverse, "RUBRICON_DIRECTORY_HOST=" + directory},
            temp.Path());
        // Status 1 and an empty stdout hold for every row, so the table leaves them out.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        // A row without a placeholder passes through both replacements unchanged, which lets one
        // line serve the hint, the plain refusal and the proxy's message.
        EXPECT_EQ(outcome.err, ReplaceAll(ReplaceAll(c.err, "{SERVICE}", directory), "{DOWN}", down));
    }
}

// A lookup asks the reverse-lookup site alone: an update host that is down,
// or slow, or refusing, costs it nothing, and no run spends a request on it.
TEST(RubriconLookup, ALookupNeverAsksTheUpdateHost)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer server;
    server.AnswerWith(PagePerNumber);
    // The update check goes to the directory host, so giving that host a dead address would turn
    // any dependence on it into a failure.
    const std::string down = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    const ProgramOutcome outcome = RunLookup(
        {"numero", "06", "1234567"},
        {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(), "RUBRICON_DIRECTORY_HOST=" + down},
        temp.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The name proves that the reverse-lookup page was really read and not merely that the run
    // ended well.
    EXPECT_NE(outcome.out.find("Nominativo: Titolare 1234567\n"), std::string::npos) << outcome.out;
    // Must stop the test when the count is wrong, because the next line takes the first request by
    // index.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), "GET /it/italy/Inverse.aspx?qPhone=06+1234567 HTTP/1.1");
}

// A telephone exchange answering several calls at once runs several lookups
// at once, all with the same TEMP: each must get its own number's holder.
TEST(RubriconLookup, ParallelRunsWithOneTempNeverMixTheirFiles)
{
    // The number of lanes, each a thread that starts one program after another, so up to eight
    // programs share TEMP at any moment.
    constexpr int kProcesses = 8;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers make each start several times slower; eight at once still meet.
    constexpr int kRunsEach = 30;
#else
    // Gives 8 x 200 = 1600 runs, against 8 x 30 = 240 with the address sanitizer.
    constexpr int kRunsEach = 200;
#endif
    const ScopedTempFolder temp;
    ScriptedHttpServer server;
    // A queue of replies would not do here, since requests from different lanes arrive in no fixed
    // order. The answer has to be worked out from the number in the request.
    server.AnswerWith(PagePerNumber);
    const std::vector<std::string> environment {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                                                "RUBRICON_DIRECTORY_HOST=" + server.HostPort()};

    // Sized before the threads start. Each lane writes only to its own element and the vector
    // itself never grows meanwhile, so no lock is needed.
    std::vector<std::vector<std::string>> failures(kProcesses);
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kProcesses; ++lane) {
        // The lane number is captured by value because the loop changes it while the threads run.
        // Everything else is shared by reference and must outlive the join below.
        lanes.emplace_back([&, lane] {
            // Each lane keeps its captured output outside TEMP, so TEMP holds only what the runs leave.
            const ScopedTempFolder outputs(false);
            for (int run = 0; run < kRunsEach; ++run) {
                // Gives each run a number of its own: lane 3, run 25 asks for 1000000 + 30000 + 25
                // = 1030025. This stays unique as long as a lane makes no more than 10000 runs.
                const std::string number = std::to_string(1000000 + lane * 10000 + run);
                const ProgramOutcome outcome = RunLookup({"numero", "06", number}, environment, outputs.Path());
                // Only these two lines differ between runs. The rest comes from the same example
                // page for everyone and could not reveal a mix-up.
                const std::string expected =
                    "Nominativo: Titolare " + number + "\nNumero di telefono: 06" + number + "\n";
                if (outcome.status != 0 || !outcome.out.starts_with(expected) || !outcome.err.empty()) {
                    // Keeps the whole output, so a failure shows whose holder was printed in place
                    // of the right one.
                    failures[lane].push_back(number + ": status " + std::to_string(outcome.status) + ", " +
                                             outcome.out + outcome.err);
                }
            }
        });
    }
    // All lanes must have ended before the failures are read and before the server and the shared
    // folder go away.
    for (auto& lane : lanes) {
        lane.join();
    }

    for (int lane = 0; lane < kProcesses; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        EXPECT_EQ(failures[lane], std::vector<std::string> {});
    }
    // Holds only because the captured output lies elsewhere. Any entry left here comes from a
    // program that did not clean up.
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "every run removes its own folder";
}

// Without TEMP, files that another user has put in /tmp at the names the
// program once used, and at the name of the user's own folder, stop nothing.
TEST(RubriconLookup, AnotherUsersFilesInTheSharedFolderStopNothing)
{
    // Giving a file to another user is reserved to root. Running as root also fixes the name of
    // the user's own folder used below, which ends in the user id 0.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's files needs root";
    }
    const ScopedTempFolder outputs(false);
    const ScopedTempFolder shared(false);
    // World-writable with the sticky bit, the usual mode of /tmp.
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    const std::string ownFolder = shared.File("rubricon-0");
    ASSERT_EQ(::mkdir(ownFolder.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so the open permissions have to be set again.
    ASSERT_EQ(::chmod(ownFolder.c_str(), 0777), 0);
    // Planted both in the shared folder and inside the folder that bears the user's name, so that
    // each place where a file might be expected is already taken.
    for (const std::string& path :
         {shared.File("rubricontemp.tmp"), shared.File("upd.tmp"), ownFolder + "/rubricontemp.tmp"}) {
        WriteWholeFile(path, "planted");
    }
    // Changes the owner only after the files are written. Any id other than root's would serve, as
    // the folder must simply not belong to the user running the program.
    for (const std::string& path :
         {ownFolder, shared.File("rubricontemp.tmp"), shared.File("upd.tmp"), ownFolder + "/rubricontemp.tmp"}) {
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
    }

    ScriptedHttpServer server;
    server.AnswerWith(PagePerNumber);
    // TEMP is left out on purpose, so the program must fall back on the shared folder. TMPDIR puts
    // the prepared folder in the place of the real /tmp.
    const ProgramOutcome outcome = RunLookup({"numero", "06", "5550123"},
                                             {"TMPDIR=" + shared.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                                              "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                                             outputs.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with("Nominativo: Titolare 5550123\n")) << outcome.out;
    // Nothing of the other user's was touched, and nothing was put into their folder.
    EXPECT_EQ(FolderEntries(ownFolder), std::vector<std::string> {"rubricontemp.tmp"});
    // The contents are checked as well as the names, since a program running as root could
    // overwrite these files without any error.
    for (const std::string& path :
         {shared.File("rubricontemp.tmp"), shared.File("upd.tmp"), ownFolder + "/rubricontemp.tmp"}) {
        EXPECT_EQ(ReadWholeFile(path), "planted") << path;
    }
}

// The regular files anywhere under folder.
std::vector<std::string> FilesUnder(const std::string& folder)
{
    // Called while the program is creating and removing files, so errors are taken as codes and do
    // not throw. If the folder cannot be opened the list is empty, and if the walk cannot go on it
    // ends with what was found so far.
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // Folders are not listed: the program's own folder may exist before any part of the page
        // has been written.
        if (it->is_regular_file(error)) {
            files.push_back(it->path().string());
        }
    }
    return files;
}

// A lookup stopped in the middle of a fetch removes its folder, with the
// half-written page of the person looked up, and still ends by the signal.
TEST(RubriconLookup, AStopSignalDuringAFetchLeavesNothingBehind)
{
    // Both signals get a full run with a fresh server and folder, since handling one says nothing
    // about the other.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        // Made before TEMP names the other, so that it lies outside.
        const ScopedTempFolder outputs(false);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        ScriptedReply half;
        // The header promises 100000 bytes, but only the first 2000 of the page are sent before a
        // pause of five minutes. The program is thus held in the middle of its fetch with part of
        // the page received.
        half.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + kWorkedExample.substr(0, 2000)},
                       {"", std::chrono::minutes(5)}};
        server.Add(half);
        // Started without waiting for its end, unlike the other runs, because the test has to act
        // while it is still working.
        test::PipedProgram lookup(RUBRICON_LOOKUP_EXECUTABLE, {"numero", "051", "1234567"},
                                  {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                                   "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                                  outputs.Path());
        // Waits for a file to appear instead of sleeping a fixed time. A signal sent earlier would
        // find nothing to clean up and the test would prove nothing. The 60 seconds are only an
        // upper bound for a slow machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until && FilesUnder(temp.Path()).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Stops here if no file came, as the checks below would then pass without having tested
        // the cleanup.
        ASSERT_FALSE(FilesUnder(temp.Path()).empty()) << "the page never reached the disk: " << lookup.Errors();
        // The program must be ended by the signal itself; cleaning up and then exiting with an
        // ordinary status would not pass.
        EXPECT_EQ(lookup.Stop(signal), signal);
        // The message is evaluated only when the check fails, so front is not called on an empty
        // list.
        EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << FolderEntries(temp.Path()).front();
    }
}

// Each of the three programs says its version, the package's, with nothing else
// needed: no display for the windowed one, no command for the other two.
TEST(RubriconLookup, EveryProgramTellsItsVersion)
{
    // The name is also the first word each program must print, so it has to match exactly.
    const struct {
        const char* name;
        const char* executable;
    } programs[] = {
        {"rubricon", RUBRICON_WINDOWED_PROGRAM},
        {"rubricon-lookup", RUBRICON_LOOKUP_EXECUTABLE},
        {"rubricon-directory", RUBRICON_DIRECTORY_PROGRAM},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        const ScopedTempFolder folder;
        // The environment is empty, without even TEMP or a display. The folder serves only to hold
        // the captured output.
        const ProgramOutcome outcome = test::RunProgram(program.executable, {"--version"}, {}, folder.Path());
        EXPECT_EQ(outcome.status, 0);
        // All three are held to the same version constant, so one program built with a different
        // version fails here.
        EXPECT_EQ(outcome.out, std::string(program.name) + " " + kVersionText + "\n");
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(RubriconLookup, HelpInItalianOnStdout)
{
    const ScopedTempFolder temp;
    const ProgramOutcome outcome = RunLookup({"--help"}, {"TEMP=" + temp.Path()}, temp.Path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out.starts_with("Uso: rubricon-lookup COMANDO [OPZIONI]\n"));
    // Fragments, so the descriptions can be reworded without touching the test. The two leading
    // spaces tie each to the start of an entry, the space after an option keeps a longer name from
    // matching, and the exit status lines must agree with the statuses the table above expects.
    for (const char* line :
         {"  nome COGNOME NOME DOVE", "  numero PREFISSO NUMERO ", "  numeri ", "  agi ", "  ascolta HOST ",
          "  --limite SECONDI ", "  --notifica ", "  -h,--help ", "  1  errore, anche un servizio non raggiunto\n",
          "  2  riga di comando sbagliata\n",
          "  3  nessun risultato: l'elenco non ha ci\xC3\xB2 che si \xC3\xA8 cercato, o la pagina della\n",
          "  4  la ricerca non si \xC3\xA8 conclusa entro il tempo di --limite\n"}) {
        // Searched one by one in the whole text, so their order in the help is not checked.
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(outcome.err, "");
}

} // namespace
} // namespace rubricon

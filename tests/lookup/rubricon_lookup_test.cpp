#include "engine/text_rules.h"
#include "run_program.h"
#include "scripted_http_server.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace rubricon {
namespace {

using test::FileExists;
using test::ProgramOutcome;
using test::ReadWholeFile;
using test::Reply;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::ScopedTempFolder;

// Runs the built program with only the given environment.
ProgramOutcome RunLookup(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const std::string& folder)
{
    return test::RunProgram(RUBRICON_LOOKUP_EXECUTABLE, arguments, environment, folder);
}

std::string RequestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

const std::string kWorkedExample = ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");
const std::string kNewVersion = "E' disponibile per il download una nuova versione di Rubricon.\n"
                                "Per assicurare un corretto funzionamento dell'applicazione si consiglia di aggiornare.\n";

// Every case talks to a fresh scripted server that stands for both services; "{HOST}" in
// the expectations stands for its address.
TEST(RubriconLookup, RunsAgainstTheScriptedServices)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<ScriptedReply> replies;
        int status;
        std::string out, err;
        std::vector<std::string> requests;
        bool viaProxy = false;
    };
    const Case cases[] = {
        {"numero prints six lines",
         {"numero", "051", "1234567"},
         {Reply(200, "2.0.1.0"), Reply(200, kWorkedExample)},
         0,
         "Nominativo: Pasticceria Aurora\nNumero di telefono: 0511234567\nComune: Bologna (BO)\nCAP: 40121\n"
         "Indirizzo: Via delle Rose 12\nMappa: http://{HOST}/it/italy/map.aspx?id=42&z=15\n",
         "",
         {"GET /lastver.txt HTTP/1.1", "GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"numero as JSON",
         {"--json", "numero", "051", "1234567"},
         {Reply(200, "2.0.1.0"), Reply(200, kWorkedExample)},
         0,
         "{\"nominativo\": \"Pasticceria Aurora\", \"numero\": \"0511234567\", \"comune\": \"Bologna (BO)\", "
         "\"cap\": \"40121\", \"indirizzo\": \"Via delle Rose 12\", \"mappa\": \"http://{HOST}/it/italy/map.aspx?id=42&z=15\"}\n",
         "",
         {"GET /lastver.txt HTTP/1.1", "GET /it/italy/Inverse.aspx?qPhone=051+1234567 HTTP/1.1"}},
        {"nome from UTF-8 arguments to UTF-8 lines",
         {"nome", "Caffè & Co", "", "Forlì"},
         {Reply(200, "2.0.1.0"), Reply(200, "Caff\xE8 & Co, Corso Garibaldi 1~~~~Caff\xE8 & Co, Via Emilia 9")},
         0,
         "Caffè & Co, Corso Garibaldi 1\nCaffè & Co, Via Emilia 9\n",
         "",
         {"GET /lastver.txt HTTP/1.1", "GET /api/api.php?s=1&cognome=Caff\xE8+%26+Co&nome=&dove=Forl\xEC HTTP/1.1"}},
        {"indirizzo as JSON",
         {"indirizzo", "Via dell'Orto", "007", "San Donà di Piave", "--json"},
         {Reply(200, "2.0.1.0"), Reply(200, "A~~~~B~~~~")},
         0,
         "{\"risultati\": [\"A\", \"B\"]}\n",
         "",
         {"GET /lastver.txt HTTP/1.1", "GET /api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7 HTTP/1.1"}},
        {"no result: error on stderr only",
         {"nome", "Rossi", "", "Roma"},
         {Reply(200, "2.0.1.0"), Reply(200, "NORES")},
         1,
         "",
         "La ricerca non ha prodotto alcun risultato.\n",
         {"GET /lastver.txt HTTP/1.1", "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"out of service as JSON",
         {"--json", "nome", "Rossi", "", "Roma"},
         {Reply(200, "2.0.1.0"), Reply(200, "OOO")},
         1,
         "{\"errore\": \"Il servizio non è al momento disponibile. Riprovare più tardi.\"}\n",
         "",
         {"GET /lastver.txt HTTP/1.1", "GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"}},
        {"failed fetch",
         {"numero", "02", "1234567"},
         {Reply(200, "2.0.1.0"), Reply(404)},
         1,
         "",
         "I/O error 103.\n",
         {"GET /lastver.txt HTTP/1.1", "GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1"}},
        {"empty field check",
         {"numero", "", "1234567"},
         {},
         1,
         "",
         "Numero di telefono non specificato.\n",
         {}},
        {"character that Windows-1252 lacks",
         {"nome", "Ωmega", "", "Roma"},
         {},
         1,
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
         {Reply(200, "2.0.1.0\r\n")},
         0,
         "{}\n",
         "Non sono disponibili aggiornamenti.\n",
         {"GET /lastver.txt HTTP/1.1"}},
        {"through the proxy",
         {"--proxy", "{HOST}", "nome", "Rossi", "", "Roma"},
         {Reply(200, "2.0.1.0"), Reply(200, "A")},
         0,
         "A\n",
         "",
         {"GET http://directory.test/lastver.txt HTTP/1.1",
          "GET http://directory.test/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma HTTP/1.1"},
         true},
        {"proxy port refused like the proxy editor's",
         {"--proxy", "127.0.0.1:porta", "aggiornamenti"},
         {},
         1,
         "",
         "Porta del proxy non valida!\n",
         {}},
        {"wrong command line",
         {"numero", "02"},
         {},
         1,
         "",
         "Il comando numero vuole 2 argomenti: PREFISSO NUMERO.\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        for (const auto& reply : c.replies)
            server.Add(reply);
        const auto withHost = [&server](const std::string& text) { return ReplaceAll(text, "{HOST}", server.HostPort()); };

        // Through the proxy the services' names are never looked up: the scripted server gets every request.
        const std::string services = c.viaProxy ? "directory.test" : server.HostPort();
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments)
            arguments.push_back(withHost(argument));
        const ProgramOutcome outcome = RunLookup(
            arguments, {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services, "RUBRICON_DIRECTORY_HOST=" + services},
            temp.Path());

        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, withHost(c.out));
        EXPECT_EQ(outcome.err, withHost(c.err));
        std::vector<std::string> requests;
        for (const auto& request : server.Requests())
            requests.push_back(RequestLine(request));
        EXPECT_EQ(requests, c.requests);
        EXPECT_FALSE(FileExists(temp.Path() + "/rubricontemp.tmp"));
        EXPECT_FALSE(FileExists(temp.Path() + "/upd.tmp"));
    }
}

TEST(RubriconLookup, HelpInItalianOnStdout)
{
    const ScopedTempFolder temp;
    const ProgramOutcome outcome = RunLookup({"--help"}, {"TEMP=" + temp.Path()}, temp.Path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out.starts_with("Uso: rubricon-lookup [--json] [--proxy HOST:PORTA] COMANDO ARGOMENTI...\n"));
    EXPECT_NE(outcome.out.find("  nome COGNOME NOME DOVE"), std::string::npos);
    EXPECT_EQ(outcome.err, "");
}

} // namespace
} // namespace rubricon

/*
 * Runs the built lookup program against a scripted server, once directly over HTTP and once
 * through a TLS relay in front of the same server. One test demands the same status and output
 * both ways; the other puts relays with unacceptable certificates or an old protocol in between
 * and checks the error and its reason. The fixture owns the test authority and starts the program,
 * passing the service addresses and the trusted certificate through environment variables.
 * Services supplies the replies, and the server's record of requests shows at the end that a
 * refused connection carried nothing.
 */
#include "engine/build_config.h"
#include "engine/text/text_rules.h"
#include "run_program.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"
#include "test_authority.h"
#include "tls_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rubricon {
namespace {

using test::ProgramOutcome;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::TlsRelay;

// The page that the reverse lookup receives, read once from the fixtures folder that the build
// names.
const std::string kWorkedExample =
    test::ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");

// Both services at once: the update check, the reverse page and the two directory searches.
ScriptedReply Services(const std::string& request)
{
    // Only the request line is compared, so headers such as the host, which differ between the two
    // ways, play no part. The space that ends each pattern below closes the address: without it, a
    // query for 051+12345678 would match the one for 051+1234567.
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.starts_with("GET /lastver.txt ")) {
        return Reply(200, kVersionText);
    }
    if (line.starts_with("GET /it/italy/Inverse.aspx?qPhone=051+1234567 ")) {
        return Reply(200, kWorkedExample);
    }
    if (line.starts_with("GET /api/api.php?s=1&cognome=Rossi&nome=&dove=Roma ")) {
        return Reply(200, "Rossi Mario, Via Po 1~~~~Rossi Anna, Via Po 3");
    }
    // The body comes in two chunks cut in the middle of the entry, so the client has to join them
    // to print "Rossi Mario, Via Po 1".
    if (line.starts_with("GET /api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=1 ")) {
        return test::ChunkedReply(200, {"Rossi Mario, ", "Via Po 1"});
    }
    // A wrongly built address ends here, for example one that encodes the space of "Via Po" in
    // another way.
    return Reply(404);
}

// Each line needs a matching reply in Services; one added here without it would be answered 404.
const std::vector<std::vector<std::string>> kEveryCommand {
    {"numero", "051", "1234567"},
    {"--json", "numero", "051", "1234567"},
    {"nome", "Rossi", "", "Roma"},
    {"indirizzo", "Via Po", "1", "Roma"},
    {"aggiornamenti"},
};

// GoogleTest builds a new fixture for each test, so the authority and the folder are not shared
// between tests.
class LookupOverTls : public ::testing::Test {
protected:
    ScopedTempFolder relayFolder {false};
    test::TestAuthority authority {"Rubricon test authority"};

    // The built program with only these services and this authority trusted.
    ProgramOutcome Run(const std::vector<std::string>& arguments, const std::string& reverse,
                       const std::string& directory, const std::vector<std::string>& extraEnvironment = {})
    {
        // A new folder for each run serves both as TEMP and as the place of the captured output.
        // That is why files a test needs, such as the OpenSSL configuration, must be kept
        // elsewhere: one more entry would fail the check below.
        const ScopedTempFolder temp(false);
        std::vector<std::string> environment {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + reverse,
                                              "RUBRICON_DIRECTORY_HOST=" + directory,
                                              "SSL_CERT_FILE=" + authority.Certificate()};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        ProgramOutcome outcome = test::RunProgram(RUBRICON_LOOKUP_EXECUTABLE, arguments, environment, temp.Path());
        // Whatever the outcome, the run leaves nothing but its captured output.
        EXPECT_EQ(test::FolderEntries(temp.Path()), (std::vector<std::string> {"stderr", "stdout"}));
        return outcome;
    }
};

TEST_F(LookupOverTls, EveryCommandPrintsWhatItPrintsOverHttp)
{
    ScriptedHttpServer server;
    server.AnswerWith(Services);
    // The certificate must carry the name localhost, since the program checks it against the host
    // it was told to ask.
    const TlsRelay relay(authority.Issue({"localhost"}), server.Port(), relayFolder.Path());
    for (const auto& arguments : kEveryCommand) {
        // Takes the second argument to tell the runs apart, but "aggiornamenti" stands alone, and
        // at(1) would throw for it.
        SCOPED_TRACE(arguments.at(arguments.size() > 2 ? 1 : 0));
        const ProgramOutcome overHttp = Run(arguments, server.HostPort(), server.HostPort());
        const ProgramOutcome overHttps = Run(arguments, relay.Address(), relay.Address());
        EXPECT_EQ(overHttps.status, 0);
        // Together with the line above this also requires status 0 over HTTP, so two runs that
        // fail alike do not pass.
        EXPECT_EQ(overHttps.status, overHttp.status);
        // The map link names the service as it was asked.
        EXPECT_EQ(ReplaceAll(overHttps.out, relay.Address(), "{SERVICE}"),
                  ReplaceAll(overHttp.out, "http://" + server.HostPort(), "{SERVICE}"));
        EXPECT_EQ(overHttps.err, overHttp.err);
    }
    // Comparing two runs cannot show that the shared text is right, so one result is spelled out.
    // The "~~~~" in the reply separates two entries, which become two lines.
    EXPECT_EQ(Run({"nome", "Rossi", "", "Roma"}, relay.Address(), relay.Address()).out,
              "Rossi Mario, Via Po 1\nRossi Anna, Via Po 3\n");
}

// The second line of the error says why the encrypted exchange failed.
TEST_F(LookupOverTls, ARefusedServerIsNamedWithTheReason)
{
    test::TestAuthority stranger("Unknown authority");
    ScriptedHttpServer server;
    server.AnswerWith(Services);
    // Kept in the fixture's folder and given to the program through OPENSSL_CONF in each case, not
    // only in the TLS 1.0 one.
    const std::string tls1Config = relayFolder.File("tls1.cnf");
    // A system that lets TLS 1.0 through must not make this program accept it.
    test::WriteWholeFile(tls1Config,
                         "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                         "[tls]\nMinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n");
    struct Case {
        const char* name;
        test::ServerCertificate certificate;
        bool tls1Only;
        std::string reason;
    };
    // Each case spoils one thing and leaves the rest in order, so the reason can only come from
    // that. The last certificate has the right name in the subject alone, which is not accepted in
    // place of a subject alternative name and gives the same reason as a wrong host.
    const Case cases[] = {
        {"unknown authority", stranger.Issue({"localhost"}), false,
         "il certificato di localhost \xC3\xA8 firmato da un'autorit\xC3\xA0 sconosciuta"},
        {"another host's name", authority.Issue({"elenchi.example"}), false, "certificato non valido per localhost"},
        {"expired", authority.Issue({"localhost"}, true), false, "il certificato di localhost \xC3\xA8 scaduto"},
        {"TLS 1.0 only", authority.Issue({"localhost"}), true, "negoziazione TLS con localhost non riuscita"},
        {"name only in the subject", authority.IssueWithNameOnlyInSubject("localhost"), false,
         "certificato non valido per localhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder folder(false);
        const TlsRelay relay(c.certificate, server.Port(), folder.Path(), c.tls1Only);
        // The search meets the directory service's refusal.
        ProgramOutcome outcome =
            Run({"nome", "Rossi", "", "Roma"}, server.HostPort(), relay.Address(), {"OPENSSL_CONF=" + tls1Config});
        // Without --json the error goes to standard error in two lines, the general message and
        // then the reason, and standard output stays empty.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "I/O error 103.\n" + c.reason + "\n");

        // The roles are swapped: numero asks the reverse service, so the relay now stands there
        // and the directory is the plain server. With --json both texts are members of one object
        // on standard output.
        outcome = Run({"--json", "numero", "051", "1234567"}, relay.Address(), server.HostPort(),
                      {"OPENSSL_CONF=" + tls1Config});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "{\"errore\": \"I/O error 103.\", \"dettaglio\": \"" + c.reason + "\"}\n");
    }
    // None of them got a request through.
    EXPECT_EQ(server.Requests(), std::vector<std::string> {});
}

} // namespace
} // namespace rubricon

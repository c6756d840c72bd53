/*
 * Runs the built `rubricon-directory` program against real PostgreSQL servers and checks what its
 * web pages and commands answer. ServiceProcess starts the service as a child process and fetches
 * pages from it over HTTP, while RunDirectory runs single commands whose status and output are
 * compared. The tests cover a primary with a replica, a server that goes down and comes back, and
 * the commands on their own. Tests that stop a server build their own; the one that doesn't uses
 * the shared server with fresh databases.
 */
#include "directory/fill/csv_import.h"
#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"

#include "directory_fixture.h"
#include "postgres_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {
namespace {

using namespace std::chrono_literals;

// The CSV row imported in the replica test and the fixture entries of the outage test both have to
// give exactly this reply, so a change to either must be matched here.
constexpr const char* kRossiMario = "/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma";
constexpr const char* kRossiMarioReply = "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567";

// `rubricon-directory serve` in a process of its own on 127.0.0.1, at the port it picked itself.
class ServiceProcess {
public:
    // Blocks until the child prints its first line or closes its output, so a constructed object
    // is a service that already listens and can be asked at once.
    explicit ServiceProcess(const std::string& location)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_pid = ::fork();
        // In the child the pipe becomes standard output and the program replaces the test process.
        // Should execl fail, _exit ends the child without running the exit handlers or flushing
        // the buffers it inherited from the tests.
        if (m_pid == 0) {
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            ::execl(RUBRICON_DIRECTORY_PROGRAM, RUBRICON_DIRECTORY_PROGRAM, "serve", "--listen", "127.0.0.1:0", "--db",
                    location.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // "rubricon-directory: in ascolto su 127.0.0.1:PORT (database ...)" once it listens.
        FILE* output = ::fdopen(pipeEnds[0], "r");
        char line[512] = {};
        // If the child ends without a word, fgets meets the end of the pipe and returns null; this
        // works only because the parent has closed its own copy of the write end. The line then
        // stays empty and the check below throws.
        const bool said = std::fgets(line, sizeof line, output) != nullptr;
        std::fclose(output);
        const std::string text = line;
        const std::size_t at = text.find("127.0.0.1:");
        if (!said || at == std::string::npos) {
            throw std::runtime_error("the service did not start: " + text);
        }
        m_port = static_cast<unsigned short>(std::stoi(text.substr(at + 10)));
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    // Waits for the child to end after asking it to, so no process outlives its test and none is
    // left as a zombie.
    ~ServiceProcess()
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    std::string Search(const std::string& target) const { return Get(m_port, target).body; }
    RawReply Fetch(const std::string& target) const { return Get(m_port, target); }

private:
    pid_t m_pid = -1;
    unsigned short m_port = 0;
};

std::string CsvFile(const rubricon::test::ScopedTempFolder& folder, const std::string& lines)
{
    const std::string path = folder.File("entries.csv");
    rubricon::test::WriteWholeFile(path, std::string(kCsvHeader) + "\n" + lines);
    return path;
}

// Asks until the answer is what is wanted or the deadline passes; returns the last answer.
std::string PollUntil(const std::function<std::string()>& ask, const std::string& wanted, std::chrono::seconds deadline)
{
    // The steady clock keeps the deadline right if the system time is changed. The question is
    // asked once even with a deadline of zero, and on a timeout the last answer goes back to the
    // caller, whose comparison then shows what was wrong.
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string answer = ask();
    while (answer != wanted && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        answer = ask();
    }
    return answer;
}

class PostgresServiceTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no test tries to build a server whose
    // binaries are not there.
    void SetUp() override
    {
        if (!PostgresServer::Available()) {
            GTEST_SKIP() << PostgresServer::MissingMessage();
        }
    }
};

// A replica replays the primary's changes within this bound, on a loaded machine too.
constexpr std::chrono::seconds kReplicationBound {60};

TEST_F(PostgresServiceTest, AReplicaServesWhatThePrimaryStoresAndForgetsWhatItRemoves)
{
    rubricon::test::ScopedTempFolder folder(false);
    // A server of the test's own, since it is stopped halfway through. The services are declared
    // after both servers and are therefore destroyed before them.
    PostgresServer primary;
    const std::string primaryUri = primary.NewDatabase();
    const std::string csv = CsvFile(folder, "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n");
    ASSERT_EQ(RunDirectory({"import", csv, "--db", primaryUri}).status, 0);
    // The copy is taken after the first import, so it already holds Rossi Mario and the first
    // search on the replica needs no polling.
    const std::unique_ptr<PostgresServer> replica = PostgresServer::ReplicaOf(primary);
    // A streaming replica has the primary's databases under the same names; only the port differs.
    // The name is what follows the last slash of the primary's URI.
    const std::string replicaUri = replica->Uri(primaryUri.substr(primaryUri.rfind('/') + 1));
    const ServiceProcess onPrimary(primaryUri);
    const ServiceProcess onReplica(replicaUri);
    EXPECT_EQ(onReplica.Search(kRossiMario), kRossiMarioReply);

    // Imported on the primary, found through the replica.
    const std::string added = "/api/api.php?s=1&cognome=DAmico&nome=&dove=VE";
    // Replies are in Windows-1252, where \xF2 is one byte, while the CSV below holds the same
    // letter in UTF-8 as \xC3\xB2. The search also leaves out the apostrophe of D'Amico.
    const std::string addedReply =
        "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123";
    ASSERT_EQ(RunDirectory({"import",
                            CsvFile(folder,
                                    "D'Amico,Niccol\xC3\xB2,Via dell'Orto,7,30027,San Don\xC3\xA0 di Piave,VE,"
                                    "Veneto,0421,555123,si\n"),
                            "--db", primaryUri})
                  .status,
              0);
    // The primary must know the entry as soon as the import returns. The replica replays it a
    // little later, so only its answer is polled for.
    EXPECT_EQ(onPrimary.Search(added), addedReply);
    EXPECT_EQ(PollUntil([&] { return onReplica.Search(added); }, addedReply, kReplicationBound), addedReply);

    // Writes to the replica are refused, and say where they belong.
    for (const std::vector<std::string>& args : {std::vector<std::string> {"import", csv, "--db", replicaUri},
                                                 {"remove", "06 1234567", "--db", replicaUri},
                                                 {"demo", "--entries", "10", "--db", replicaUri}}) {
        SCOPED_TRACE(args.front());
        const Outcome outcome = RunDirectory(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("accetta solo letture (\xC3\xA8 una replica): import, remove e demo vanno fatti sul "
                                   "server primario"),
                  std::string::npos)
            << outcome.err;
    }

    // Removed on the primary: gone from every search of the replica.
    ASSERT_EQ(RunDirectory({"remove", "0421 555123", "--db", primaryUri}).status, 0);
    EXPECT_EQ(onPrimary.Search(added), "NORES");
    EXPECT_EQ(PollUntil([&] { return onReplica.Search(added); }, "NORES", kReplicationBound), "NORES");
    // No polling here: once the search by name has seen the removal, the search by address and the
    // phone page must have lost the entry too.
    EXPECT_EQ(onReplica.Search("/api/api.php?s=2&dove=VE&indirizzo=Via+dellOrto&nc=7"), "NORES");
    EXPECT_NE(onReplica.Fetch("/it/italy/Inverse.aspx?qPhone=0421+555123").body.find("Non ci sono risultati"),
              std::string::npos);

    // Without the primary, the replica goes on answering.
    primary.Stop();
    // "OOO" says the service can't reach its database, unlike "NORES", which says the search found
    // nobody.
    EXPECT_EQ(onPrimary.Search(kRossiMario), "OOO");
    EXPECT_EQ(onReplica.Search(kRossiMario), kRossiMarioReply);
    EXPECT_EQ(onReplica.Search("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12"), kRossiMarioReply);
}

TEST_F(PostgresServiceTest, OutOfServiceWhileTheServerIsDownAndBackWithoutARestart)
{
    PostgresServer server;
    const std::string uri = server.NewDatabase();
    {
        const std::unique_ptr<DirectoryStore> store = OpenStore(uri, StoreMode::create);
        for (const Entry& entry : FixtureEntries()) {
            store->Put(entry);
        }
    }
    // Started once and kept to the end of the test: every recovery below has to happen inside this
    // same process.
    const ServiceProcess service(uri);
    ASSERT_EQ(service.Search(kRossiMario), kRossiMarioReply);

    server.Stop();
    // Several requests in a row, because the later ones meet whatever state the first failure left
    // behind.
    for (int request = 0; request < 3; ++request) {
        SCOPED_TRACE(request);
        EXPECT_EQ(service.Search(kRossiMario), "OOO");
        EXPECT_EQ(service.Search("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12"), "OOO");
        // The web page reports the outage by its HTTP status, where the API puts it in the body.
        EXPECT_EQ(service.Fetch("/it/italy/Inverse.aspx?qPhone=06+1234567").status, 503u);
    }
    // Pages that need no database are still served.
    EXPECT_EQ(service.Fetch("/lastver.txt").status, 200u);

    // The service still holds the URI it was started with, so the server has to come back on the
    // same port.
    server.Start();
    for (int request = 0; request < 3; ++request) {
        SCOPED_TRACE(request);
        EXPECT_EQ(service.Search(kRossiMario), kRossiMarioReply);
    }

    // Down and up again with no request in between: the first request meets
    // the connection the restart dropped, and a fresh one answers it.
    server.Stop();
    server.Start();
    EXPECT_EQ(service.Search(kRossiMario), kRossiMarioReply);
    EXPECT_NE(service.Fetch("/it/italy/Inverse.aspx?qPhone=06+1234567").body.find("Rossi Mario"), std::string::npos);
}

TEST_F(PostgresServiceTest, CommandsWorkOnAPostgresDatabase)
{
    rubricon::test::ScopedTempFolder folder(false);
    // Nothing here stops the server, so the shared one will do; each NewDatabase call gives an
    // empty database that no other test touches.
    PostgresServer& server = SharedPostgresServer();
    const std::string uri = server.NewDatabase();

    Outcome outcome = RunDirectory({"demo", "--entries", "500", "--db", uri});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(OpenStore(uri, StoreMode::read)->Count(), 500);
    EXPECT_TRUE(OpenStore(uri, StoreMode::read)->IsDemo());
    // The second demo is refused because the first one's entries are there.
    outcome = RunDirectory({"demo", "--entries", "500", "--db", uri});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("contiene gi\xC3\xA0 delle voci"), std::string::npos) << outcome.err;

    const std::string other = server.NewDatabase();
    outcome = RunDirectory({"import",
                            CsvFile(folder,
                                    "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n"
                                    "Bianchi,Anna,Via Po,3,00198,Roma,RM,Lazio,06,5550002,forse\n"),
                            "--db", other});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("riga 3, colonna 11: consenso_inversa"), std::string::npos) << outcome.err;
    EXPECT_EQ(OpenStore(other, StoreMode::read)->Count(), 0);

    outcome = RunDirectory(
        {"import", CsvFile(folder, "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n"), "--db", other});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Importate 1 voci nuove e 0 sostituite in " + other), std::string::npos);
    EXPECT_FALSE(OpenStore(other, StoreMode::read)->IsDemo());
    outcome = RunDirectory({"remove", "06 5550001", "--db", other});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The same number again: with the entry gone, a removal that matches nothing counts as an
    // error.
    outcome = RunDirectory({"remove", "06 5550001", "--db", other});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("nessuna voce con il numero"), std::string::npos) << outcome.err;
    EXPECT_EQ(OpenStore(other, StoreMode::read)->Count(), 0);
}

} // namespace
} // namespace rubricon::directory::test

/*
 * Starts nginx with the packaged site in front of the running service and asks through it over
 * TLS. Lookups must give what the service gives directly, the access log must hold no search
 * terms, a burst must meet refusals, and the counters and health must be closed to another
 * address. The site is first rewritten for the test's port, files and service, then nginx is
 * started and waited for, and each test begins by making sure that it runs. Requests come from the
 * lookup program or from curl, both given the test authority's certificate to check the server's.
 */
#include "directory_fixture.h"

#include "engine/text/text_rules.h"
#include "loopback.h"
#include "run_program.h"
#include "scoped_temp_folder.h"
#include "test_authority.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands nginx the environment of this process.
extern char** environ;

namespace rubricon::directory::test {
namespace {

using rubricon::test::ProgramOutcome;
using rubricon::test::ReadWholeFile;
using rubricon::test::ScopedTempFolder;
using rubricon::test::WriteWholeFile;

// The site as the package ships it, turned to the test's port, certificate,
// log and service; each line it changes must be there as written.
std::string TestSite(const std::string& folder, int port, const rubricon::test::ServerCertificate& certificate,
                     int servicePort)
{
    std::string site = ReadWholeFile(std::string(RUBRICON_SOURCE_DIR) + "/packaging/rubricon-directory/nginx-site");
    const std::pair<std::string, std::string> changes[] = {
        {"listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;"},
        {"listen [::]:443 ssl;", ""},
        {"/etc/ssl/certs/rubricon-directory.pem", certificate.certificate},
        {"/etc/ssl/private/rubricon-directory.key", certificate.key},
        {"/var/log/rubricon-directory/access.log", folder + "/access.log"},
        {"/var/log/rubricon-directory/error.log", folder + "/site-error.log"},
        {"http://127.0.0.1:8631;", "http://127.0.0.1:" + std::to_string(servicePort) + ";"},
    };
    for (const auto& [from, to] : changes) {
        // A text that is not found would leave nginx on the packaged port or paths, and the test
        // would fail far from the cause; this names the text.
        EXPECT_NE(site.find(from), std::string::npos) << from;
        site = ReplaceAll(site, from, to);
    }
    return site;
}

// Debian's nginx in the foreground with the given site, in a folder of its
// own for every file it writes; one process, so that it runs as root too.
class Nginx {
public:
    Nginx(const std::string& folder, const std::string& site, int port) : m_port(port), m_folder(folder)
    {
        WriteWholeFile(folder + "/site.conf", site);
        std::string paths;
        // Each kind gives one directive, for example proxy_temp_path with the folder's proxy.
        // Without them nginx would use its built-in places, which an ordinary user may not write.
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
            paths += std::string("  ") + kind + "_temp_path " + folder + "/" + kind + ";\n";
        }
        // With daemon off nginx does not fork away, so the process spawned below is the one that
        // serves, and the one the destructor can stop and wait for.
        WriteWholeFile(folder + "/nginx.conf", "daemon off;\nmaster_process off;\npid " + folder +
                                                   "/nginx.pid;\n"
                                                   "error_log " +
                                                   folder +
                                                   "/error.log;\nevents { worker_connections 64; }\n"
                                                   "http {\n" +
                                                   paths + "  include " + folder + "/site.conf;\n}\n");
        const std::string config = folder + "/nginx.conf", errors = folder + "/error.log";
        // The -e option sets the error log before the configuration is read, so that a mistake in
        // the configuration itself also lands where Errors() looks.
        const char* argv[] = {"/usr/sbin/nginx", "-p", folder.c_str(), "-c",
                              config.c_str(),    "-e", errors.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // Keeps nginx from reading the test's input or writing into its output.
        for (int fd : {0, 1, 2}) {
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            // After a failed spawn the pid is not to be relied on. Zero marks that there is no
            // child, and must never reach kill, where it would signal the test's whole process
            // group.
            m_pid = 0;
            return;
        }
        // Up to 200 pauses of 50 ms, about ten seconds. Giving up reports nothing here; SetUp
        // finds out through Running().
        for (int i = 0; i < 200 && !Accepts(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Nginx()
    {
        // Waiting after the signal leaves no zombie, and nginx has finished with its folder before
        // that is removed.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // With WNOHANG, waitpid gives 0 while the child still runs. A port that answers is not proof
    // enough, as another program could be listening there.
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0 && Accepts(); }
    std::string Errors() const { return ReadWholeFile(m_folder + "/error.log"); }

private:
    bool Accepts() const
    {
        // A plain TCP connection is enough to see that the port is open; no TLS handshake is
        // tried.
        const int fd = rubricon::test::ConnectToLoopback(m_port);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }

    pid_t m_pid = 0;
    int m_port;
    std::string m_folder;
};

// The shipped site in front of the real service, with a certificate of the
// test's authority.
class TlsFrontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A constructor cannot stop a test, but a fatal failure in SetUp keeps its body from
        // running.
        ASSERT_TRUE(m_nginx.Running()) << "nginx (Debian package nginx-light) did not start: " << m_nginx.Errors();
    }

    // curl's status line for each address, asked from the given local address.
    ProgramOutcome Curl(const std::vector<std::string>& paths, const std::string& from = "127.0.0.1") const
    {
        const ScopedTempFolder curlFolder(false);
        std::vector<std::string> arguments {"-s",
                                            "--cacert",
                                            m_authority.Certificate(),
                                            "--interface",
                                            from,
                                            "--resolve",
                                            "localhost:" + std::to_string(m_port) + ":127.0.0.1",
                                            "-w",
                                            "%{http_code}\\n"};
        for (const std::string& path : paths) {
            // curl pairs each -o with one address in turn; an address without its own would print
            // its body among the status lines.
            arguments.push_back("-o");
            arguments.push_back("/dev/null");
            arguments.push_back(m_secure + path);
        }
        return rubricon::test::RunProgram("/usr/bin/curl", arguments, {}, curlFolder.Path());
    }

    std::string AccessLog() const { return ReadWholeFile(m_nginxFolder.File("access.log")); }

    // The order of these members matters: each is built from those above it, and nginx needs the
    // folder, the service's port and a certificate. They are destroyed in reverse, so nginx stops
    // before the service, the database and the folder go.
    rubricon::test::TestAuthority m_authority {"Rubricon test authority"};
    const ScopedTempFolder m_nginxFolder {false};
    FixtureDatabase m_database;
    RunningService m_service {m_database.Path()};
    const int m_port = rubricon::test::FreeLoopbackPort();
    Nginx m_nginx {m_nginxFolder.Path(),
                   TestSite(m_nginxFolder.Path(), m_port, m_authority.Issue({"localhost"}), m_service.Port()), m_port};
    const std::string m_secure = "https://localhost:" + std::to_string(m_port);
};

// The lookups go through it as they go to the service itself, and the access
// log keeps each request's path but never its query: the looked-up number or name.
TEST_F(TlsFrontTest, ServesTheLookupsAndLogsNoQuery)
{
    const std::string plain = "127.0.0.1:" + std::to_string(m_service.Port());
    const std::vector<std::vector<std::string>> lookups {
        {"numero", "06", "1234567"}, {"nome", "Rossi", "", "Roma"}, {"indirizzo", "Via Roma", "12", "Roma"}};
    for (const auto& arguments : lookups) {
        SCOPED_TRACE(arguments[0]);
        const auto run = [&](const std::string& services) {
            // Each run gets an empty folder, so the second cannot find anything the first one
            // left.
            const ScopedTempFolder temp(false);
            return rubricon::test::RunProgram(RUBRICON_LOOKUP_EXECUTABLE, arguments,
                                              {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services,
                                               "RUBRICON_DIRECTORY_HOST=" + services,
                                               "SSL_CERT_FILE=" + m_authority.Certificate()},
                                              temp.Path());
        };
        const ProgramOutcome direct = run(plain);
        const ProgramOutcome throughTls = run(m_secure);
        // Checked apart from the comparison below, since two runs that failed alike would compare
        // equal.
        EXPECT_EQ(throughTls.status, 0) << throughTls.err;
        EXPECT_NE(throughTls.out.find("Rossi"), std::string::npos) << throughTls.out;
        // The output may name the service's address, which differs between the runs; both forms
        // become {SERVICE} before they are compared.
        EXPECT_EQ(ReplaceAll(throughTls.out, m_secure, "{SERVICE}"),
                  ReplaceAll(direct.out, "http://" + plain, "{SERVICE}"));
        EXPECT_EQ(throughTls.err, direct.err);
    }

    const std::string log = AccessLog();
    // HTTP/1.1 right after the path shows that the query was dropped. Finding these lines also
    // proves that the log was written, as an empty one would pass the next loop.
    for (const char* logged : {"\"GET /api/api.php HTTP/1.1\" 200", "\"GET /it/italy/Inverse.aspx HTTP/1.1\" 200"}) {
        EXPECT_NE(log.find(logged), std::string::npos) << logged << " in\n" << log;
    }
    for (const char* searched : {"?", "Rossi", "1234567", "Via", "Roma"}) {
        EXPECT_EQ(log.find(searched), std::string::npos) << searched << " in\n" << log;
    }
}

// One client asking as fast as it can, as a harvester would, on one connection.
TEST_F(TlsFrontTest, LimitsABurst)
{
    // One curl run sends all 100 requests. Some must pass and some be refused, but how many of
    // each depends on the speed of the machine.
    const ProgramOutcome burst = Curl(std::vector<std::string>(100, "/lastver.txt"));
    EXPECT_NE(burst.out.find("200\n"), std::string::npos) << burst.out;
    EXPECT_NE(burst.out.find("429\n"), std::string::npos) << burst.out;
}

// The counters and the health are this machine's own: another address, here
// 127.0.0.2, is refused them but not the searches.
TEST_F(TlsFrontTest, ServesMetricsAndHealthToThisMachineOnly)
{
    const struct {
        const char* path;
        const char* from;
        const char* status;
    } cases[] = {
        {"/metrics", "127.0.0.1", "200\n"},     {"/health", "127.0.0.1", "200\n"},
        {"/metrics", "127.0.0.2", "403\n"},     {"/health", "127.0.0.2", "403\n"},
        {"/metrics?x=1", "127.0.0.2", "403\n"}, {"/%6Detrics", "127.0.0.2", "403\n"},
        {"//health", "127.0.0.2", "403\n"},     {"/lastver.txt", "127.0.0.2", "200\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.from);
        // One address per run, as the local address holds for a whole run; the output is then
        // exactly one status line.
        EXPECT_EQ(Curl({c.path}, c.from).out, c.status);
    }
}

} // namespace
} // namespace rubricon::directory::test

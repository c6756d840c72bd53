#include "fetch_fixture.h"
#include "loopback.h"
#include "test_authority.h"
#include "tls_relay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rubricon {
namespace {

using test::ReadWholeFile;
using test::Reply;

bool Accepts(int port)
{
    const int fd = test::ConnectToLoopback(port);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Debian's tinyproxy on 127.0.0.1 with a configuration of the test's own,
// stopped at the end of the scope.
class Tinyproxy {
public:
    // Without ConnectPort lines in extraConfig, a tunnel may go to any port.
    explicit Tinyproxy(const std::string& folder, const std::string& extraConfig = {})
        : m_port(test::FreeLoopbackPort())
    {
        const std::string config = folder + "/tinyproxy.conf";
        test::WriteWholeFile(config, "Port " + std::to_string(m_port) +
                                         "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                                         "LogFile \"" +
                                         folder + "/tinyproxy.log\"\nPidFile \"" + folder + "/tinyproxy.pid\"\n" +
                                         extraConfig);
        const char* argv[] = {"tinyproxy", "-d", "-c", config.c_str(), nullptr};
        // Its output goes nowhere: a proxy outliving a crashed test must not hold the test runner's pipes.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2}) {
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
        const int spawned = ::posix_spawnp(&m_pid, "tinyproxy", &actions, nullptr, const_cast<char**>(argv), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = 0;
            return;
        }
        for (int i = 0; i < 100 && !Accepts(m_port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Tinyproxy()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Running() const { return m_pid > 0 && Accepts(m_port); }
    int Port() const { return m_port; }

private:
    pid_t m_pid = 0;
    int m_port;
};

class ThroughARealProxy : public test::FetchFixture {};

TEST_F(ThroughARealProxy, TheFetchReachesTheSiteAndReturnsItsBody)
{
    Tinyproxy proxy(temp.Path());
    ASSERT_TRUE(proxy.Running()) << "tinyproxy (Debian package tinyproxy-bin) did not start";
    engine.State().UpdateChecked = true;
    engine.State().ProxyHost = "127.0.0.1";
    engine.State().ProxyPort = proxy.Port();

    server.Add(Reply(200, "Pagina via proxy"));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/it/italy/Inverse.aspx?qPhone=02+1234567"), temp.File("reply")));
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "Pagina via proxy");

    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // The proxy turns the absolute target back into origin form for the site.
    EXPECT_TRUE(request.starts_with("GET /it/italy/Inverse.aspx?qPhone=02+1234567 HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.9.0.1) Gecko/2008070208 "
                           "Firefox/3.0.1\r\n"),
              std::string::npos)
        << request;

    server.Add(Reply(404, "missing"));
    EXPECT_FALSE(engine.FetchPage(UrlOf("/missing"), temp.File("reply")));
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "Pagina via proxy");
}

// An https address goes through the proxy as a tunnel: the proxy sees only
// CONNECT, the site gets the request in origin form inside TLS.
TEST_F(ThroughARealProxy, AnHttpsFetchGoesThroughATunnel)
{
    Tinyproxy proxy(temp.Path());
    ASSERT_TRUE(proxy.Running()) << "tinyproxy (Debian package tinyproxy-bin) did not start";
    const test::ScopedTempFolder relayFolder(false);
    const test::TlsRelay relay(test::TrustedAuthority().Issue({"localhost"}), server.Port(), relayFolder.Path());
    engine.State().UpdateChecked = true;
    engine.State().ProxyHost = "127.0.0.1";
    engine.State().ProxyPort = proxy.Port();

    server.Add(Reply(200, "Pagina cifrata via proxy"));
    EXPECT_TRUE(engine.FetchPage(relay.Address() + "/it/italy/Inverse.aspx?qPhone=02+1234567", temp.File("reply")));
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "Pagina cifrata via proxy");
    ASSERT_EQ(server.Requests().size(), 1u);
    // Exactly what a direct https fetch sends: tinyproxy adds no Via inside a tunnel it cannot read.
    EXPECT_EQ(server.Requests()[0], ExpectedRequestTo("/it/italy/Inverse.aspx?qPhone=02+1234567",
                                                      "localhost:" + std::to_string(relay.Port())));
    EXPECT_NE(ReadWholeFile(temp.File("tinyproxy.log")).find("CONNECT localhost:" + std::to_string(relay.Port())),
              std::string::npos);
}

// A proxy that refuses the tunnel never makes the fetch go on in the clear.
TEST_F(ThroughARealProxy, ARefusedTunnelIsAFailedFetch)
{
    Tinyproxy proxy(temp.Path(), "ConnectPort 443\n");
    ASSERT_TRUE(proxy.Running()) << "tinyproxy (Debian package tinyproxy-bin) did not start";
    const test::ScopedTempFolder relayFolder(false);
    const test::TlsRelay relay(test::TrustedAuthority().Issue({"localhost"}), server.Port(), relayFolder.Path());
    engine.State().UpdateChecked = true;
    engine.State().ProxyHost = "127.0.0.1";
    engine.State().ProxyPort = proxy.Port();
    test::WriteWholeFile(temp.File("reply"), "old content");

    EXPECT_FALSE(engine.FetchPage(relay.Address() + "/x", temp.File("reply")));
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->kind, FetchFailureKind::tunnelRefused);
    EXPECT_EQ(engine.LastFetchFailure()->status, 403u);
    EXPECT_EQ(FetchFailureText(*engine.LastFetchFailure()),
              "il proxy ha rifiutato il tunnel verso localhost (risposta 403)");
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "old content");
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
} // namespace rubricon

/*
 * Runs the lookup engine and http::Get over TLS against local peers, to show that https adds a
 * certificate check but leaves requests and answers as they are over http. The client talks to a
 * TlsRelay, which holds the certificate and passes the decrypted exchange to a ScriptedHttpServer;
 * that server hands out queued replies in order and records what it was asked. Replies must
 * therefore be queued before the fetch that takes them, and an empty request list shows that a
 * refused handshake let nothing through. Failures are read from LastFetchFailure, or from the
 * FetchError when http::Get is called directly.
 */
#include "engine/build_config.h"
#include "engine/http/http_get.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/text/text_rules.h"
#include "fake_window.h"
#include "loopback.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"
#include "test_authority.h"
#include "tls_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace rubricon {
namespace {

using test::ReadWholeFile;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::TlsRelay;

// Read while the globals are initialised, so the fixture file has to be in place before the first
// test starts.
const std::string kWorkedExample =
    ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");

// Every request names the service it asked in its Host line; the rest must not differ.
std::vector<std::string> WithoutHost(const std::vector<std::string>& requests, const std::string& host)
{
    std::vector<std::string> result;
    for (const auto& request : requests) {
        // The whole line is matched, CR LF included, so a Host line with any other value stays as
        // it is and shows up as a difference.
        result.push_back(ReplaceAll(request, "Host: " + host + "\r\n", "Host: {HOST}\r\n"));
    }
    return result;
}

// A scripted server behind TLS with a certificate of the trusted test
// authority for localhost, and an engine that asks it over https.
class TlsFetch : public ::testing::Test {
protected:
    ScopedTempFolder temp {false};
    // Kept apart from temp, so that temp holds just what the engine writes and can be checked for
    // leftovers.
    ScopedTempFolder relayFolder {false};
    test::TestAuthority& authority = test::TrustedAuthority();
    ScriptedHttpServer server;
    // The engines report to this window, so it must outlive them; those that the tests create are
    // gone before the fixture's members are.
    test::FakeWindow window;

    std::string Target() const { return temp.File("reply"); }

    // An engine whose two services are at address.
    std::unique_ptr<LookupEngine> EngineFor(const std::string& address)
    {
        auto engine = std::make_unique<LookupEngine>(window, Hosts {address, address}, temp.Path());
        // Marks the automatic update check as done. Otherwise it could take a queued reply meant
        // for the test and add a request to those the test counts.
        engine->State().UpdateChecked = true;
        return engine;
    }
};

// What the three searches and the update check make of the same replies.
struct SearchOutcome {
    std::vector<std::string> information, opened;
    Contact contact;
    std::string nameList, addressList;
    std::vector<std::string> requests;
};

SearchOutcome RunEverySearch(LookupEngine& engine, ScriptedHttpServer& server, test::FakeWindow& window,
                             const std::string& serviceHost)
{
    // The replies are in the order in which the four calls below ask for them, so moving a call
    // means moving its reply. The last one is chunked, so one search also depends on its pieces
    // being put together.
    server.Add(Reply(200, "9.9.9.9"));
    server.Add(Reply(200, kWorkedExample));
    server.Add(Reply(200, "Rossi Mario, Via Po 1~~~~Rossi Anna, Via Po 3"));
    server.Add(test::ChunkedReply(200, {"Bianchi Luca, ", "Via Roma 7"}));
    SearchOutcome outcome;
    // An update check on demand runs even though UpdateChecked is already true.
    engine.CheckForUpdates(true);
    outcome.contact = engine.ReverseLookup("051", "1234567").contact;
    outcome.nameList = engine.NameSearch("De Luca", "", "Reggio Emilia").text;
    outcome.addressList = engine.AddressSearch("Via dell'Orto", "007", "San Don\xE0 di Piave").text;
    outcome.information = window.information;
    outcome.opened = window.openedAddresses;
    outcome.requests = WithoutHost(server.Requests(), serviceHost);
    return outcome;
}

TEST_F(TlsFetch, EverySearchGetsTheSameAnswerAsOverHttp)
{
    const auto engineOverHttp = EngineFor(server.HostPort());
    const SearchOutcome overHttp = RunEverySearch(*engineOverHttp, server, window, server.HostPort());

    // The second run has its own server and window, so that its requests and messages do not mix
    // with those of the first.
    ScriptedHttpServer secureServer;
    const TlsRelay relay(authority.Issue({"localhost"}), secureServer.Port(), relayFolder.Path());
    test::FakeWindow secureWindow;
    LookupEngine engine(secureWindow, Hosts {relay.Address(), relay.Address()}, temp.Path());
    engine.State().UpdateChecked = true;
    // The Host line names the relay's port, which the client connects to, and not the port of the
    // server behind it.
    const SearchOutcome overHttps =
        RunEverySearch(engine, secureServer, secureWindow, "localhost:" + std::to_string(relay.Port()));

    EXPECT_EQ(overHttps.nameList, overHttp.nameList);
    EXPECT_EQ(overHttps.addressList, overHttp.addressList);
    EXPECT_EQ(overHttps.contact.name, "Pasticceria Aurora");
    EXPECT_EQ(overHttps.contact.name, overHttp.contact.name);
    EXPECT_EQ(overHttps.contact.address, overHttp.contact.address);
    EXPECT_EQ(overHttps.contact.cap, overHttp.contact.cap);
    EXPECT_EQ(overHttps.contact.town, overHttp.contact.town);
    EXPECT_EQ(overHttps.contact.phone, overHttp.contact.phone);
    // The link contains the service's address, which differs between the two runs, so it is
    // compared with the relay's address instead of the first run's link. The opened download page
    // is treated likewise.
    EXPECT_EQ(overHttps.contact.mapLink, relay.Address() + "/it/italy/map.aspx?id=42&z=15");
    EXPECT_EQ(overHttps.information, overHttp.information);
    ASSERT_EQ(overHttps.information.size(), 1u);
    EXPECT_EQ(overHttps.opened, (std::vector<std::string> {relay.Address() + "/downloads.php"}));
    // Inside TLS the requests are byte for byte those that go in the clear.
    EXPECT_EQ(overHttps.requests, overHttp.requests);
    ASSERT_EQ(overHttps.requests.size(), 4u);
    // The house number 007 goes out as 7, the apostrophe of dell'Orto is dropped, blanks become
    // plus signs and the byte E0 is sent unescaped.
    EXPECT_TRUE(overHttps.requests[3].starts_with(
        "GET /api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7 HTTP/1.1\r\n"));
    // The searches and the update check leave no file behind in the engine's folder.
    EXPECT_TRUE(test::FolderEntries(temp.Path()).empty());
}

// Refused certificates: nothing reaches the server and nothing is written.
TEST_F(TlsFetch, ACertificateThatFailsVerificationEndsTheFetch)
{
    // Its certificate names the right host, so the issuer is the one thing wrong with it.
    test::TestAuthority stranger("Unknown authority");
    struct Case {
        const char* name;
        test::ServerCertificate certificate;
        FetchFailureKind kind;
        std::string text;
    };
    // The last three name cases differ in how localhost is missed: the certificate lists other
    // names, its wildcard covers part of a label, or the name stands in the subject and not among
    // the alternative names. All of them give the same kind and the same text.
    const Case cases[] = {
        {"unknown authority", stranger.Issue({"localhost"}), FetchFailureKind::unknownAuthority,
         "il certificato di localhost \xE8 firmato da un'autorit\xE0 sconosciuta"},
        {"another host's name", authority.Issue({"directory.example", "IP:127.0.0.2"}),
         FetchFailureKind::certificateInvalid, "certificato non valido per localhost"},
        {"expired", authority.Issue({"localhost"}, true), FetchFailureKind::certificateExpired,
         "il certificato di localhost \xE8 scaduto"},
        {"partial wildcard", authority.Issue({"local*"}), FetchFailureKind::certificateInvalid,
         "certificato non valido per localhost"},
        {"name only in the subject", authority.IssueWithNameOnlyInSubject("localhost"),
         FetchFailureKind::certificateInvalid, "certificato non valido per localhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TlsRelay relay(c.certificate, server.Port(), relayFolder.Path());
        // Each case gets a new engine, so the failure read below cannot be one left by the case
        // before.
        const auto engine = EngineFor(relay.Address());
        EXPECT_FALSE(engine->FetchPage(relay.Address() + "/lastver.txt", Target()));
        EXPECT_FALSE(test::FileExists(Target()));
        ASSERT_TRUE(engine->LastFetchFailure());
        EXPECT_EQ(engine->LastFetchFailure()->kind, c.kind) << engine->LastFetchFailure()->technical;
        EXPECT_EQ(FetchFailureText(*engine->LastFetchFailure()), c.text);
    }
    // One check after the loop is enough, since all the relays lead to the same server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TlsFetch, AnAddressIsCheckedAgainstTheCertificatesAddresses)
{
    // The name directory.example cannot match, so the fetch succeeds through the IP entry alone.
    const TlsRelay right(authority.Issue({"directory.example", "IP:127.0.0.1"}), server.Port(), relayFolder.Path());
    server.Add(Reply(200, "ok"));
    // The services' addresses play no part here, because FetchPage is given complete URLs.
    const auto engine = EngineFor("");
    EXPECT_TRUE(engine->FetchPage("https://127.0.0.1:" + std::to_string(right.Port()) + "/x", Target()));
    EXPECT_EQ(ReadWholeFile(Target()), "ok");

    // The first relay is still running in relayFolder, so the second gets a folder of its own.
    ScopedTempFolder otherFolder {false};
    const TlsRelay wrong(authority.Issue({"127.0.0.1"}), server.Port(), otherFolder.Path());
    // A DNS name that looks like the address is not the address.
    EXPECT_FALSE(engine->FetchPage("https://127.0.0.1:" + std::to_string(wrong.Port()) + "/x", Target()));
    ASSERT_TRUE(engine->LastFetchFailure());
    EXPECT_EQ(engine->LastFetchFailure()->kind, FetchFailureKind::certificateInvalid);
    // The one request belongs to the first fetch; the second ended at the certificate.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Through a proxy any host reaches the certificate check, and the proxy's
// end of the tunnel may be anyone's: a host that the check cannot be set
// for must end the fetch, never leave the certificate unchecked.
TEST_F(TlsFetch, EveryHostBehindAProxyIsCheckedOrRefused)
{
    // Five labels of 60 bytes, four dots and ".example" make 312 bytes. Each label stays within
    // the 63 that DNS allows, so the name is too long only as a whole.
    const std::string label(60, 'n');
    // More than the 255 bytes that SNI can carry.
    const std::string longName = label + "." + label + "." + label + "." + label + "." + label + ".example";
    struct Case {
        const char* name;
        std::string host;
        test::ServerCertificate certificate;
        // Without a kind the fetch is expected to succeed.
        std::optional<FetchFailureKind> kind;
        std::string text;
    };
    // The two zone cases belong together: an address with a zone is accepted with a certificate
    // for fe80::1 and refused with one for localhost, so the check is really made, and made
    // without the zone. The long name is listed in its certificate, so that failure is no mismatch
    // of names.
    const Case cases[] = {
        {"zone index, another host's certificate", "[fe80::1%25eth0]", authority.Issue({"localhost"}),
         FetchFailureKind::certificateInvalid, "certificato non valido per fe80::1%25eth0"},
        {"zone index, the address's certificate", "[fe80::1%25eth0]", authority.Issue({"localhost", "IP:fe80::1"}),
         std::nullopt, ""},
        {"name too long for SNI", longName, authority.Issue({"localhost", longName}), FetchFailureKind::handshakeFailed,
         "negoziazione TLS con " + longName + " non riuscita"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The relay is proxy and tunnel end in one. The client meets this certificate whatever
        // host it asks for, so none of these hosts has to exist.
        const TlsRelay relay = TlsRelay::AtTunnelEnd(c.certificate, server.Port(), relayFolder.Path());
        // A reply is queued just for the case whose request should arrive; an unused one would
        // wait for a later case.
        if (!c.kind) {
            server.Add(Reply(200, "ok"));
        }
        std::string body;
        std::optional<FetchFailure> failure;
        try {
            http::Get("https://" + c.host + "/x", http::ProxyAddress {"127.0.0.1", relay.Port()},
                      [&body](const char* data, std::size_t size) { body.append(data, size); });
        } catch (const http::FetchError& error) {
            failure = error.Failure();
        }
        if (!c.kind) {
            EXPECT_FALSE(failure) << failure->technical;
            EXPECT_EQ(body, "ok");
            // The checks below read the failure, which a successful fetch does not have.
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, *c.kind) << failure->technical;
        EXPECT_EQ(FetchFailureText(*failure), c.text);
    }
    // Only the checked address got its request through.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TlsFetch, ARedirectFromHttpToHttpsIsFollowedAndTheOtherWayRefused)
{
    ScriptedHttpServer secureServer;
    const TlsRelay relay(authority.Issue({"localhost"}), secureServer.Port(), relayFolder.Path());
    const auto engine = EngineFor(server.HostPort());

    // The first exchange starts on the plain server and ends on the one behind the relay, so each
    // server sees one request.
    server.Add(Reply(302, "", {{"Location", relay.Address() + "/secure"}, {"Set-Cookie", "plain=1"}}));
    secureServer.Add(Reply(200, "cifrato"));
    EXPECT_TRUE(engine->FetchPage("http://" + server.HostPort() + "/start", Target()));
    EXPECT_EQ(ReadWholeFile(Target()), "cifrato");
    ASSERT_EQ(secureServer.Requests().size(), 1u);
    EXPECT_TRUE(secureServer.Requests()[0].starts_with("GET /secure HTTP/1.1\r\n"));

    // Not even a plain request to the same host: the exchange ends at the redirect.
    secureServer.Add(Reply(302, "", {{"Location", "http://" + server.HostPort() + "/clear"}}));
    EXPECT_FALSE(engine->FetchPage(relay.Address() + "/start", Target()));
    ASSERT_TRUE(engine->LastFetchFailure());
    EXPECT_EQ(engine->LastFetchFailure()->kind, FetchFailureKind::insecureRedirect);
    // The page of the first fetch is still there: a failed fetch does not touch the target file.
    EXPECT_EQ(ReadWholeFile(Target()), "cifrato");
    // The one request is the first fetch's /start, so /clear was never asked for.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TlsFetch, SecureCookiesTravelOnlyOverHttps)
{
    ScriptedHttpServer secureServer;
    const TlsRelay relay(authority.Issue({"localhost"}), secureServer.Port(), relayFolder.Path());
    const auto engine = EngineFor(server.HostPort());

    // Set over https, the secure cookie goes back over https.
    secureServer.Add(
        Reply(302, "", {{"Set-Cookie", "session=abc; Secure"}, {"Set-Cookie", "plain=1"}, {"Location", "/next"}}));
    secureServer.Add(Reply(200, "ok"));
    EXPECT_TRUE(engine->FetchPage(relay.Address() + "/first", Target()));
    ASSERT_EQ(secureServer.Requests().size(), 2u);
    // The line breaks on both sides pin the whole header line, so a further cookie or another
    // order would fail the match.
    EXPECT_NE(secureServer.Requests()[1].find("\r\nCookie: session=abc; plain=1\r\n"), std::string::npos)
        << secureServer.Requests()[1];

    // Over http it stays behind, though the server set it.
    server.Add(
        Reply(302, "", {{"Set-Cookie", "session=abc; Secure"}, {"Set-Cookie", "plain=1"}, {"Location", "/next"}}));
    server.Add(Reply(200, "ok"));
    // The engine is the one used above, so this also shows that the session cookie received over
    // https does not turn up in the request that follows.
    EXPECT_TRUE(engine->FetchPage("http://" + server.HostPort() + "/first", Target()));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("\r\nCookie: plain=1\r\n"), std::string::npos) << server.Requests()[1];
    EXPECT_EQ(server.Requests()[1].find("session"), std::string::npos);
}

// Servers commonly close without TLS's close_notify; only a body that
// announced its length or its chunks can be told to be cut.
TEST_F(TlsFetch, AServerThatClosesEndsTheReplyAsAPlainCloseWould)
{
    const TlsRelay relay(authority.Issue({"localhost"}), server.Port(), relayFolder.Path());
    const auto engine = EngineFor(relay.Address());
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool fetched;
        std::string body;
    };
    // With no length and no chunks the close itself ends the body, so the first reply is complete.
    // The second ends before there is a status line, and the third promises 10 bytes and brings 3,
    // so both count as closed too early.
    const Case cases[] = {
        {"body until the close", test::RawReply("HTTP/1.1 200 OK\r\n\r\nfino alla chiusura"), true,
         "fino alla chiusura"},
        {"closed before the status line", test::RawReply(""), false, "old content"},
        {"body shorter than its length", test::RawReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), false,
         "old content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before each case, so that a failed fetch can be seen to leave the file as it
        // was.
        test::WriteWholeFile(Target(), "old content");
        server.Add(c.reply);
        EXPECT_EQ(engine->FetchPage(relay.Address() + "/x", Target()), c.fetched);
        EXPECT_EQ(ReadWholeFile(Target()), c.body);
        if (!c.fetched) {
            ASSERT_TRUE(engine->LastFetchFailure());
            EXPECT_EQ(engine->LastFetchFailure()->kind, FetchFailureKind::closed)
                << engine->LastFetchFailure()->technical;
        }
    }
}

TEST_F(TlsFetch, AServerThatSpeaksOnlyTls10IsRefused)
{
    // The certificate is a good one for localhost, so the protocol version is what ends the
    // handshake.
    const TlsRelay relay(authority.Issue({"localhost"}), server.Port(), relayFolder.Path(), true);
    const auto engine = EngineFor(relay.Address());
    EXPECT_FALSE(engine->FetchPage(relay.Address() + "/x", Target()));
    ASSERT_TRUE(engine->LastFetchFailure());
    EXPECT_EQ(engine->LastFetchFailure()->kind, FetchFailureKind::handshakeFailed);
    EXPECT_EQ(FetchFailureText(*engine->LastFetchFailure()), "negoziazione TLS con localhost non riuscita");
    EXPECT_TRUE(server.Requests().empty());
}

// A peer on 127.0.0.1 that answers each connection with fixed bytes, or never.
class RawPeer {
public:
    explicit RawPeer(std::string answer, bool stall = false) : m_listener(test::ListenOnLoopback(4))
    {
        // The thread starts in the constructor's body, when the members it uses are ready. It
        // takes a single connection, so each fetch needs a peer of its own. The answer is moved
        // into the lambda and lives as long as the thread's work.
        m_thread = std::thread([this, answer = std::move(answer), stall] {
            const int client = ::accept(m_listener.fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            if (!stall) {
                (void)!::write(client, answer.data(), answer.size());
            }
            // Held open until the test is over, so that the client sees no close.
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(client);
        });
    }
    ~RawPeer()
    {
        // The order matters. The flag ends the loop that holds a connection, and the shutdown
        // wakes a thread still waiting in accept because no client came. The listener is closed
        // after the join, so that the thread never uses a closed descriptor.
        m_done = true;
        ::shutdown(m_listener.fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener.fd);
    }
    std::string Address() const { return "https://localhost:" + std::to_string(m_listener.port) + "/x"; }

private:
    test::LoopbackListener m_listener;
    // Atomic because the test's thread sets it while the peer's thread reads it.
    std::atomic<bool> m_done {false};
    std::thread m_thread;
};

// Either peer would hold the window for ever without the exchange's own limits.
TEST_F(TlsFetch, GarbageOrSilenceInsteadOfAHandshakeEndsWithinTheLimits)
{
    test::TrustedAuthority();
    http::GetLimits limits;
    limits.idle = std::chrono::milliseconds(300);
    // The limits are captured by reference, so the changes made further down apply to the later
    // calls.
    const auto fetch = [&limits](const std::string& url) {
        try {
            http::Get(
                url, std::nullopt, [](const char*, std::size_t) {}, limits);
        } catch (const http::FetchError& error) {
            return error.Failure();
        }
        return FetchFailure {};
    };
    {
        // A complete plain HTTP reply arrives where the TLS handshake is due, and must not be
        // taken for an answer. The connection stays open, so the bytes themselves cause the
        // failure and not a close.
        const RawPeer garbage("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        const FetchFailure failure = fetch(garbage.Address());
        EXPECT_EQ(failure.kind, FetchFailureKind::handshakeFailed) << failure.technical;
        EXPECT_EQ(failure.host, "localhost");
    }
    {
        // This peer neither writes nor closes, so the idle limit of 300 ms is what ends the fetch.
        const RawPeer silent("", true);
        EXPECT_EQ(fetch(silent.Address()).kind, FetchFailureKind::timedOut);
    }
    // The whole exchange's limit holds as well when the silence would outlast it.
    limits.idle = std::chrono::seconds(60);
    // With the idle limit raised to 60 seconds, a quick end can come only from this one.
    limits.whole = std::chrono::milliseconds(300);
    const RawPeer silent("", true);
    EXPECT_EQ(fetch(silent.Address()).kind, FetchFailureKind::timedOut);
}

} // namespace
} // namespace rubricon

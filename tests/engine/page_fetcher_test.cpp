/*
 * Checks FetchPage from the bytes it sends to the file it leaves behind. Most tests queue replies
 * on a scripted loopback server, fetch into one file of a temporary folder, then compare the
 * recorded requests, the file and sometimes the window's calls. The rule that runs through them is
 * that the target is replaced by a complete successful reply and otherwise keeps its content. The
 * FirstFetch tests leave the update check switched on, so there the first queued reply belongs to
 * the check.
 */
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"

#include "engine/build_config.h"
#include "fetch_fixture.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace rubricon {
namespace {

using test::ChunkedReply;
using test::FileExists;
using test::RawReply;
using test::ReadWholeFile;
using test::Reply;
using test::ScriptedReply;
using test::WriteWholeFile;

// The automatic update check is its own subject; here it has already run.
class PageFetcher : public test::FetchFixture {
protected:
    void SetUp() override { engine.State().UpdateChecked = true; }

    // The same path for every fetch of a test, so a test that wants to see the file untouched has
    // to write known content first.
    std::string Target() const { return temp.File("reply"); }
    bool Fetch(const std::string& path) { return engine.FetchPage(UrlOf(path), Target()); }
};

TEST_F(PageFetcher, SendsTheRequestByteForByteAndWritesTheBody)
{
    server.Add(Reply(200, "<html>pagina</html>\r\n"));
    EXPECT_TRUE(Fetch("/it/italy/Inverse.aspx?qPhone=02+1234567"));
    EXPECT_EQ(ReadWholeFile(Target()), "<html>pagina</html>\r\n");
    ASSERT_EQ(server.Requests().size(), 1u);
    // Compares the whole request as text, so an extra header, another order or a different line
    // end fails here.
    EXPECT_EQ(server.Requests()[0], ExpectedRequest("/it/italy/Inverse.aspx?qPhone=02+1234567"));
    // The window is told about the search before the exchange runs. The two spaces are the
    // recorder's own one and the one that begins the status text.
    EXPECT_EQ(window.calls, (std::vector<std::string> {"status:  Ricerca in corso...", "exchange"}));
}

TEST_F(PageFetcher, SendsRawWindows1252BytesAndEncodesOnlyWhatALineCannotCarry)
{
    server.Add(Reply(200, "ok"));
    // The bytes E0 and 92 go out as they are, and + stays +. Only the space becomes %20, because a
    // space would end the target in the request line. The escape \x92 ends by itself before the O,
    // which is no hexadecimal digit; before a letter from a to f the literal would have to be
    // split.
    EXPECT_TRUE(Fetch("/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via dell\x92Orto"));
    EXPECT_EQ(server.Requests().at(0),
              ExpectedRequest("/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via%20dell\x92Orto"));
}

TEST_F(PageFetcher, TrimsTheUrlAndThePath)
{
    server.Add(Reply(200, "ok"));
    // Spaces, tabs, CR and LF go from both ends of both arguments. Left in the path, they would
    // name a different file.
    EXPECT_TRUE(engine.FetchPage(" \t" + UrlOf("/x") + "\r\n", "  " + Target() + "\n"));
    EXPECT_EQ(ReadWholeFile(Target()), "ok");
    EXPECT_EQ(server.Requests().at(0), ExpectedRequest("/x"));
}

TEST_F(PageFetcher, ThroughAProxyTheTargetIsAbsoluteAndHostNamesTheSite)
{
    struct Case {
        const char* url;
        const char* requestTarget;
        const char* host;
    };
    // Port 80 is the default for http, so it disappears from both the target and Host, while 8631
    // stays in both. The fragment "#part" is never sent. The .example names need no lookup, since
    // the connection goes to the proxy.
    const Case cases[] = {
        {"http://directory.example/lastver.txt", "http://directory.example/lastver.txt", "directory.example"},
        {"http://directory.example:8631/api/api.php?s=1&cognome=Rossi",
         "http://directory.example:8631/api/api.php?s=1&cognome=Rossi", "directory.example:8631"},
        {"http://directory.example:80/x#part", "http://directory.example/x", "directory.example"},
    };
    engine.State().ProxyHost = "127.0.0.1";
    engine.State().ProxyPort = server.Port();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        server.Add(Reply(200, "via proxy"));
        EXPECT_TRUE(engine.FetchPage(c.url, Target()));
        EXPECT_EQ(ReadWholeFile(Target()), "via proxy");
        EXPECT_EQ(server.Requests().back(), ExpectedRequestTo(c.requestTarget, c.host));
    }
}

TEST_F(PageFetcher, AProxyCountsOnlyWithAHostAndAPortAboveZero)
{
    struct Case {
        const char* name;
        std::string host;
        std::int32_t port;
    };
    // Port 1 is a marker that the loop replaces with the server's real port. In that row the empty
    // host is then the only reason to ignore the proxy.
    const Case cases[] = {
        {"port 0", "127.0.0.1", 0},
        {"negative port", "127.0.0.1", -5},
        {"empty host", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.State().ProxyHost = c.host;
        // The real port is known only when the server runs. The values 0 and -5 pass through
        // unchanged.
        engine.State().ProxyPort = c.port == 1 ? server.Port() : c.port;
        server.Add(Reply(200, "direct"));
        EXPECT_TRUE(Fetch("/direct"));
        EXPECT_EQ(server.Requests().back(), ExpectedRequest("/direct"));
    }
}

TEST_F(PageFetcher, FollowsARedirectCarryingTheCookieItSet)
{
    // Path=/ is what lets a cookie set under /start go to /final as well. The second request must
    // carry only the name and value, without the attributes.
    server.Add(Reply(302, "moved", {{"Location", "/final?x=1"}, {"Set-Cookie", "session=abc123; Path=/"}}));
    server.Add(Reply(200, "final page"));
    EXPECT_TRUE(Fetch("/start/page"));
    EXPECT_EQ(ReadWholeFile(Target()), "final page");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0], ExpectedRequest("/start/page"));
    EXPECT_EQ(server.Requests()[1], ExpectedRequest("/final?x=1", "session=abc123"));
}

TEST_F(PageFetcher, ResolvesRelativeLocationsAgainstTheCurrentUrl)
{
    struct Case {
        const char* location;
        std::string target;
    };
    // All are resolved against /a/b/page?q. A plain name replaces the last segment, "../up" climbs
    // from /a/b/ to /a/, and "./x/../y" comes down to /a/b/y before it is sent. A Location that is
    // only a query keeps the path and replaces the old q.
    const Case cases[] = {
        {"next", "/a/b/next"},
        {"../up?k=v", "/a/up?k=v"},
        {"./x/../y", "/a/b/y"},
        {"?only=query", "/a/b/page?only=query"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        server.Add(Reply(301, "", {{"Location", c.location}}));
        server.Add(Reply(200, "ok"));
        EXPECT_TRUE(Fetch("/a/b/page?q"));
        EXPECT_EQ(server.Requests().back(), ExpectedRequest(c.target));
    }
    // An absolute Location names the host and port afresh.
    server.Add(Reply(307, "", {{"Location", "http://localhost:" + std::to_string(server.Port()) + "/other"}}));
    server.Add(Reply(200, "ok"));
    EXPECT_TRUE(Fetch("/a"));
    // The first request went to the server under its usual address, so localhost in Host shows
    // that the name was taken from the Location.
    EXPECT_EQ(server.Requests().back(), ExpectedRequestTo("/other", "localhost:" + std::to_string(server.Port())));
}

TEST_F(PageFetcher, FollowsFourteenRedirectsButNotFifteen)
{
    // Fourteen redirects and the page they lead to make 15 requests, the most one fetch may send.
    for (int i = 0; i < 14; ++i) {
        server.Add(Reply(302, "", {{"Location", "/hop" + std::to_string(i)}}));
    }
    server.Add(Reply(200, "arrived"));
    EXPECT_TRUE(Fetch("/start"));
    EXPECT_EQ(ReadWholeFile(Target()), "arrived");
    EXPECT_EQ(server.Requests().size(), 15u);

    WriteWholeFile(Target(), "old");
    // The fifteenth redirect is still read but not followed, so this fetch also stops at 15
    // requests. The reply queued after it stays unused and the old file stays in place.
    for (int i = 0; i < 15; ++i) {
        server.Add(Reply(302, "", {{"Location", "/loop"}}));
    }
    server.Add(Reply(200, "never fetched"));
    EXPECT_FALSE(Fetch("/start"));
    EXPECT_EQ(server.Requests().size(), 15u + 15u);
    EXPECT_EQ(ReadWholeFile(Target()), "old");
}

TEST_F(PageFetcher, AFailedExchangeLeavesAnExistingFileAsItWas)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // Success needs a 2xx status and a complete body. A Location counts only on a redirect status,
    // so neither 304 nor 404 is followed. In "2OO" the last two characters are letters, not zeros.
    // Each case must cost exactly one request: the count after the loop is compared with the size
    // of this table, so a case that needs two would break it.
    const Case cases[] = {
        {"404", Reply(404, "not found")},
        {"500", Reply(500, "error")},
        {"401 without credentials", Reply(401, "", {{"WWW-Authenticate", "Basic realm=\"x\""}})},
        {"407 without credentials", Reply(407, "")},
        {"304 even with a Location", Reply(304, "", {{"Location", "/elsewhere"}})},
        {"other 1xx", RawReply("HTTP/1.1 101 Switching\r\n\r\n")},
        {"302 without Location", Reply(302, "no location")},
        {"404 with a Location is no redirect", Reply(404, "", {{"Location", "/x"}})},
        {"status code not a number", RawReply("HTTP/1.1 2OO OK\r\nContent-Length: 2\r\n\r\nok")},
        {"garbage status line", RawReply("hello\r\n\r\n")},
        {"closed before the status line", RawReply("")},
        {"body shorter than its length", RawReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")},
        {"chunked body cut short", RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab")},
        {"Location to another scheme", Reply(302, "", {{"Location", "ftp://127.0.0.1/file"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so that one case that damages the file can't spoil the
        // next.
        WriteWholeFile(Target(), "old content");
        server.Add(c.reply);
        EXPECT_FALSE(Fetch("/page"));
        EXPECT_EQ(ReadWholeFile(Target()), "old content");
        EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
    }
    // Nothing followed the ftp Location.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(PageFetcher, ReadsEveryFormOfBody)
{
    // 307,200 bytes, meant to need several reads, so the pieces have to be joined in order and
    // without loss.
    const std::string big(300 * 1024, 'z');
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string body;
    };
    // What belongs to the transfer is removed and the content is left alone. Chunk sizes, the
    // extension ";ext=1" and the trailer do not reach the file, and any 100 replies before the
    // real one are skipped. The gzip label changes nothing: the bytes are stored as they came. The
    // binary case gives its length of 5 explicitly, because it begins with a zero byte and a plain
    // literal would end there.
    const Case cases[] = {
        {"Content-Length", Reply(200, "length body"), "length body"},
        {"chunked", ChunkedReply(200, {"chun", "ked ", "body"}), "chunked body"},
        {"chunked with extensions and trailers",
         RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n"),
         "abc"},
        {"read until close", RawReply("HTTP/1.1 200 OK\r\n\r\nuntil close"), "until close"},
        {"HTTP/1.0 reply", RawReply("HTTP/1.0 200 OK\r\n\r\nold server"), "old server"},
        {"100 Continue first",
         RawReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nafter"), "after"},
        {"two 100 replies",
         RawReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: "
                  "1\r\n\r\nx"),
         "x"},
        {"body larger than one read", Reply(200, big), big},
        {"binary bytes as they are", Reply(200, std::string("\0\x1A\r\n\xFF", 5)), std::string("\0\x1A\r\n\xFF", 5)},
        {"Content-Encoding not undone", Reply(200, "gz", {{"Content-Encoding", "gzip"}}), "gz"},
        {"Location on a 200 is not followed", Reply(200, "here", {{"Location", "/else"}}), "here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Add(c.reply);
        EXPECT_TRUE(Fetch("/page"));
        EXPECT_EQ(ReadWholeFile(Target()), c.body);
    }
}

TEST_F(PageFetcher, AnEmptySuccessReplyGivesAnEmptyFile)
{
    // A 204 has no body by definition, with or without the headers that Reply adds. An empty body
    // is still a success, so it has to replace the old content instead of leaving it.
    const ScriptedReply replies[] = {Reply(200, ""), Reply(204), RawReply("HTTP/1.1 204 No Content\r\n\r\n")};
    for (const auto& reply : replies) {
        WriteWholeFile(Target(), "old content");
        server.Add(reply);
        EXPECT_TRUE(Fetch("/empty"));
        EXPECT_TRUE(FileExists(Target()));
        EXPECT_EQ(ReadWholeFile(Target()), "");
    }
}

TEST_F(PageFetcher, ARefusedConnectionFails)
{
    // The port is free, so the attempt fails at once and the target, which did not exist before,
    // must not be created.
    EXPECT_FALSE(engine.FetchPage("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/x", Target()));
    EXPECT_FALSE(FileExists(Target()));
}

// A listener that never accepts, with its accept queue filled, so that a
// further connection attempt gets no answer at all.
class UnansweringListener {
public:
    // The filling connections are kept open as members, because they must hold their places in the
    // queue for as long as the test tries to connect.
    UnansweringListener()
    {
        const test::LoopbackListener listener = test::ListenOnLoopback(0);
        m_listener = listener.fd;
        m_port = listener.port;
        for (int i = 0; i < 4; ++i) {
            m_fillers.push_back(test::ConnectToLoopback(m_port, false));
        }
    }
    // The object owns its descriptors and closes the fillers and the listener here, so it has to
    // outlive the fetch that uses its port.
    ~UnansweringListener()
    {
        for (int fd : m_fillers) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(PageFetcher, GivesUpWhenNoConnectionComesWithinFiveSeconds)
{
    UnansweringListener listener;
    // The steady clock is not moved by changes to the system time, which could otherwise spoil the
    // measured wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.FetchPage("http://127.0.0.1:" + std::to_string(listener.Port()) + "/x", Target()));
    // The lower bound shows that the fetch really waited: a refusal would also return false, but
    // at once. It lies half a second under the five seconds to leave room for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_FALSE(FileExists(Target()));
}

TEST_F(PageFetcher, AnUnwritableTargetFails)
{
    server.Add(Reply(200, "body"));
    // The server's answer is good, so the false comes from the file: the folder in the path is not
    // there, and the fetch does not create it.
    EXPECT_FALSE(engine.FetchPage(UrlOf("/x"), temp.File("no-such-folder/reply")));
}

TEST_F(PageFetcher, ATempFolderThatIsMissingOrAFileFailsTheFetch)
{
    WriteWholeFile(temp.File("plain-file"), "not a folder");
    for (const std::string& folder : {temp.File("missing"), temp.File("plain-file")}) {
        SCOPED_TRACE(folder);
        // The folder is given to the constructor, so each case needs an engine of its own. Both
        // host entries point to the scripted server.
        LookupEngine engineInFolder {window, Hosts {server.HostPort(), server.HostPort()}, folder};
        // SetUp marked only the fixture's engine. Without this line the new one would begin with
        // its update check and use up the reply meant for /x.
        engineInFolder.State().UpdateChecked = true;
        server.Add(Reply(200, "body"));
        EXPECT_FALSE(engineInFolder.FetchPage(UrlOf("/x"), ReplyFilePath(folder)));
    }
    EXPECT_EQ(ReadWholeFile(temp.File("plain-file")), "not a folder");
}

TEST_F(PageFetcher, NoCookieOrConnectionPassesFromOneCallToTheNext)
{
    // The cookie has no Domain or Path and would fit /two on the same host. Its absence from the
    // second request therefore shows that cookies last for one FetchPage call only.
    server.Add(Reply(200, "first", {{"Set-Cookie", "kept=no"}}));
    server.Add(Reply(200, "second"));
    EXPECT_TRUE(Fetch("/one"));
    EXPECT_TRUE(Fetch("/two"));
    EXPECT_EQ(server.Requests().at(1), ExpectedRequest("/two"));
    // One connection for each call: none is kept open and used again.
    EXPECT_EQ(server.Connections(), 2);
}

// The automatic update check runs before the first fetch of a process only.
class FirstFetch : public test::FetchFixture {};

TEST_F(FirstFetch, AsksForTheLatestVersionBeforeItsOwnRequestOnlyOnce)
{
    // The reply to the check comes first in the queue. It carries the program's own version, with
    // a line end after it, so there is nothing newer to announce and the window must show no
    // message.
    server.Add(Reply(200, std::string(kVersionText) + "\r\n"));
    server.Add(Reply(200, "first"));
    server.Add(Reply(200, "second"));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/first"), temp.File("reply")));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/second"), temp.File("reply")));
    // The list is compared whole: the version is asked for once, before /first, and /second goes
    // out without another check.
    EXPECT_EQ(server.Requests(), (std::vector<std::string> {ExpectedRequest("/lastver.txt"), ExpectedRequest("/first"),
                                                            ExpectedRequest("/second")}));
    EXPECT_TRUE(window.information.empty());
    // The check's temporary file must be gone once the check is over.
    EXPECT_FALSE(FileExists(temp.File("upd.tmp")));
}

TEST_F(FirstFetch, AFailedCheckEndsTheCallWithItsErrorAndTheNextCallFetches)
{
    test::WriteWholeFile(temp.File("reply"), "old");
    server.Add(Reply(404, "no version here"));
    server.Add(Reply(200, "page"));
    // A failed check comes out as an exception, while a failed page fetch returns false, so
    // callers have to handle both.
    try {
        engine.FetchPage(UrlOf("/page"), temp.File("reply"));
        // Reached only if FetchPage returns, and without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_STREQ(error.what(), "File not found");
    }
    // Only the check's request was sent. The page was not asked for, so its reply is still queued
    // for the second call.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "old");

    // The failed check counts as done and is not tried again, so this call goes straight to the
    // page and takes the waiting reply.
    EXPECT_TRUE(engine.FetchPage(UrlOf("/page"), temp.File("reply")));
    EXPECT_EQ(server.Requests().back(), ExpectedRequest("/page"));
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "page");
}

} // namespace
} // namespace rubricon

/*
 * Plays a server that sends far too much, malformed data or almost nothing, and checks that the
 * client stops within its limits. The HostileServer tests go through engine.FetchPage, so they can
 * also check the target file and the process's peak memory. The SlowServer tests call http::Get
 * directly, because there they can pass limits short enough for a test. Both script their replies
 * as pieces with a pause and a repeat count.
 */
#include "engine/http/http_get.h"

#include "fetch_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace rubricon {
namespace {

using test::RawReply;
using test::ReadWholeFile;
using test::Reply;
using test::ScriptedReply;
using test::WriteWholeFile;
using namespace std::chrono_literals;

// Keeps the unit once with a count, so a reply of 100 MB costs the test itself about 1 KB. That
// matters because the test measures the memory of its own process.
ScriptedReply Repeated(const std::string& head, const std::string& unit, std::size_t times,
                       const std::string& tail = {})
{
    return {{{head}, {unit, 0ms, times}, {tail}}};
}

// AddressSanitizer keeps freed memory aside to catch late uses, so under it
// the peak says nothing about what the fetch holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kPeakMemoryMeaningful = false;
#else
constexpr bool kPeakMemoryMeaningful = true;
#endif

// ru_maxrss is the highest resident size the whole process has reached, in kilobytes on Linux. It
// never falls, so only the difference between two readings says something about one fetch.
long PeakMemoryKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Replies meant to exhaust a client: each must end as a plain failure, with
// the target file untouched and the memory the fetch holds bounded.
class HostileServer : public test::FetchFixture {
protected:
    void SetUp() override
    {
        engine.State().UpdateChecked = true;
        WriteWholeFile(temp.File("reply"), "old content");
    }

    void ExpectFailsLeavingTheFile(const ScriptedReply& reply)
    {
        server.Add(reply);
        // Read after the reply is queued, so that storing the script is not counted against the
        // fetch.
        const long before = PeakMemoryKilobytes();
        EXPECT_FALSE(engine.FetchPage(UrlOf("/page"), temp.File("reply")));
        EXPECT_EQ(ReadWholeFile(temp.File("reply")), "old content");
        if (kPeakMemoryMeaningful) {
            // Both sides are in kilobytes, so the limit is 64 MB of growth. A client that held the
            // 100 MB header block would go past it.
            EXPECT_LT(PeakMemoryKilobytes() - before, 64 * 1024) << "the fetch held too much memory";
        }
    }
};

TEST_F(HostileServer, HugeHeadersAreRefusedWithoutBeingHeld)
{
    const std::string status = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // The sizes come from unit times count: 1024 bytes 1024 times is 1 MB. A filler line is 10 +
    // 1012 + 2 = 1024 bytes, and 100 * 1024 of them make 100 MB. The 100,000 short lines are only
    // 800,000 bytes together, so that case is about the number of lines more than their length.
    const Case cases[] = {
        {"one header line of 1 MB", Repeated(status + "X-Long: ", std::string(1024, 'a'), 1024, "\r\n\r\nbody")},
        {"a header block of 100 MB",
         Repeated(status, "X-Filler: " + std::string(1012, 'b') + "\r\n", 100 * 1024, "\r\nbody")},
        {"100,000 header lines", Repeated(status, "X-N: 1\r\n", 100000, "\r\nbody")},
        {"a Set-Cookie of 1 MB",
         Repeated(status + "Set-Cookie: a=", std::string(1024, 'c'), 1024, "\r\nContent-Length: 0\r\n\r\n")},
        {"a Location of 1 MB", Repeated("HTTP/1.1 302 Found\r\nLocation: /", std::string(1024, 'l'), 1024, "\r\n\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailsLeavingTheFile(c.reply);
    }
}

TEST_F(HostileServer, BodiesPastTheCapOrMalformedFail)
{
    // The size line is hexadecimal: 1000 is 4096, the number of z bytes that follow. Change one
    // and the other must follow, or the chunk becomes malformed and the test no longer reaches the
    // cap.
    const std::string chunk = std::string("1000\r\n") + std::string(4096, 'z') + "\r\n";
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // The first two bodies really are sent at length: 80 * 1024 chunks of 4096 bytes are
    // 335,544,320 bytes, and 4200 pieces of 65536 are 275,251,200. A cap raised above these would
    // need larger counts. The third only announces 300,000,000 bytes. The overflowing chunk size
    // has 20 hexadecimal digits, 80 bits, more than a 64-bit number holds.
    const Case cases[] = {
        {"an endless chunked body",
         Repeated("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, 80 * 1024)},
        {"a body past the cap, read until close", Repeated("HTTP/1.1 200 OK\r\n\r\n", std::string(65536, 'u'), 4200)},
        {"a Content-Length past the cap", RawReply("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\nabc")},
        {"a chunk size that overflows",
         RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nabc\r\n")},
        {"a negative Content-Length", RawReply("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc")},
        {"a Location with a bare CR LF inside", RawReply("HTTP/1.1 302 Found\r\nLocation: /a\rb\r\n\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailsLeavingTheFile(c.reply);
    }
}

TEST_F(HostileServer, ThousandsOfCookiesStillFetchThePage)
{
    // Each line is 25 bytes, so the 5000 make about 125 KB, a block the client still accepts. They
    // all set the same name, path and value, so each replaces the one before and the next request
    // carries n=v once.
    ScriptedReply reply =
        Repeated("HTTP/1.1 302 Found\r\nLocation: /next\r\n", "Set-Cookie: n=v; Path=/\r\n", 5000, "\r\n");
    server.Add(reply);
    server.Add(Reply(200, "arrived"));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/page"), temp.File("reply")));
    EXPECT_EQ(ReadWholeFile(temp.File("reply")), "arrived");
    EXPECT_EQ(server.Requests().at(1), ExpectedRequest("/next", "n=v"));
}

TEST_F(HostileServer, MalformedCookiesAreIgnored)
{
    // Only x=1 survives. The first two have no name, and ok=1 is dropped with its Domain of "..".
    // For x=1 the unreadable Max-Age and Expires are ignored, which leaves an ordinary session
    // cookie.
    server.Add(Reply(302, "",
                     {{"Location", "/next"},
                      {"Set-Cookie", ";;="},
                      {"Set-Cookie", "=novalue"},
                      {"Set-Cookie", "ok=1; Domain=..; Path"},
                      {"Set-Cookie", "x=1; Max-Age=abc; Expires=yesterday"}}));
    server.Add(Reply(200, "arrived"));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/page"), temp.File("reply")));
    EXPECT_EQ(server.Requests().at(1), ExpectedRequest("/next", "x=1"));
}

// Replies that go slowly or not at all end within the limits; the limits
// are short here, the engine's own are 30 s of silence and 60 s in all.
class SlowServer : public test::FetchFixture {
protected:
    // Starts from the default GetLimits and shortens just the two times, so the other limits stay
    // as the engine has them.
    http::GetLimits limits = [] {
        http::GetLimits l;
        l.idle = 300ms;
        l.whole = 1500ms;
        return l;
    }();

    void ExpectFails(const ScriptedReply& reply)
    {
        server.Add(reply);
        std::string received;
        EXPECT_THROW(
            http::Get(
                UrlOf("/slow"), std::nullopt, [&](const char* d, std::size_t n) { received.append(d, n); }, limits),
            http::FetchError);
    }
};

TEST_F(SlowServer, SilenceAndDrippingEndTheExchange)
{
    // Each pause of 100 ms is below the idle limit of 300 ms, so silence never ends this one. The
    // 40 pieces would take 4 s, and the whole limit of 1500 ms has to stop it.
    ScriptedReply drip {{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}}};
    for (int i = 0; i < 40; ++i) {
        drip.pieces.push_back({"x", 100ms});
    }
    ScriptedReply dripHeader;
    for (char c : std::string("HTTP/1.1 200 OK\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")) {
        dripHeader.pieces.push_back({std::string(1, c), 100ms});
    }

    // Three of ten bytes, then 5 s of nothing: here the idle limit ends the exchange, long before
    // the whole one.
    ScriptedReply silentAfterHeader {{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}}};
    silentAfterHeader.pieces.push_back({"", 5s});
    ScriptedReply never;
    never.hang = true;

    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"accepts and never answers", never},
        {"silent in the middle of the body", silentAfterHeader},
        {"a body dripping a byte at a time", drip},
        {"a header dripping a byte at a time", dripHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFails(c.reply);
    }
}

TEST_F(SlowServer, TheDeadlineCoversRedirectsToo)
{
    // One redirect takes 250 ms, under the idle limit, and ten would take 2.5 s. With 1500 ms for
    // everything, about six fit. If the deadline began again at each hop, all ten would be
    // requested and the count below would fail.
    ScriptedReply slowRedirect {{{"HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n", 250ms}}};
    for (int i = 0; i < 10; ++i) {
        server.Add(slowRedirect);
    }
    EXPECT_THROW(http::Get(
                     UrlOf("/slow"), std::nullopt, [](const char*, std::size_t) {}, limits),
                 http::FetchError);
    EXPECT_LT(server.Requests().size(), 10u);
}

TEST_F(SlowServer, AResetInTheMiddleOfTheBodyFails)
{
    // The header promises 100,000 bytes and 5000 come. The ones already handed to the callback
    // must not make the exchange a success.
    ExpectFails(RawReply("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'r')));
}

} // namespace
} // namespace rubricon

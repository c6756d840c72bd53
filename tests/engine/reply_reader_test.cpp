/*
 * Runs the reply reader on scripted replies held in memory, so page bodies, redirects, cookies,
 * size limits and broken replies are checked without a network. Apart from the large-body test,
 * the tests go through Read, which hands ReadReply a source, a fresh cookie jar and a sink, and
 * folds the result into one ReadOutcome. Many replies run at several piece sizes, because a reader
 * that depends on where a read ends may pass with one size and fail with another. A FetchError
 * becomes a flag in the outcome, and the count of unread bytes shows how far the reader went.
 */
#include "engine/http/reply_reader.h"
#include "engine/http/request.h"

#include "memory_reply_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rubricon::http {
namespace {

using test::MemoryReplySource;
using namespace std::string_literals;

// How a network may cut the same bytes: one at a time, in small odd pieces, all at once.
const std::vector<std::size_t> kPieceSizes {1, 7, 1 << 20};

// The page that the replies answer. Its folder, /dir, decides how a relative Location resolves and
// which path a cookie without a Path attribute gets.
const Url kPage {"http", "example.test", 80, "/dir/page"};

// What one run of the reader left behind: the body even if the run failed, next and cookie only
// after a redirect.
struct ReadOutcome {
    std::string body;
    std::optional<std::string> next; // pathAndQuery of the redirect target
    std::string cookie; // the Cookie header for the next request
    bool failed = false;
    // Bytes the source still held when the reader stopped, whether it returned or threw.
    std::size_t unread = 0;
};

// Each run starts with an empty cookie jar, so a cookie in the outcome can only come from this
// reply. Only FetchError counts as a failed reply; another exception leaves the function and fails
// the test.
ReadOutcome Read(const std::string& reply, std::size_t pieceSize, bool mayRedirect = true, GetLimits limits = {})
{
    MemoryReplySource source(reply, pieceSize);
    CookieJar cookies;
    ReadOutcome outcome;
    try {
        const auto next = ReadReply(source, kPage, cookies, mayRedirect, limits,
                                    [&](const char* data, std::size_t size) { outcome.body.append(data, size); });
        if (next) {
            outcome.next = next->pathAndQuery;
            // The jar is asked for the redirect target, not for kPage, so the cookie rules of the
            // next request apply.
            outcome.cookie = cookies.HeaderFor(*next);
        }
    } catch (const FetchError&) {
        outcome.failed = true;
    }
    outcome.unread = source.Unread();
    return outcome;
}

struct GoodCase {
    const char* name;
    std::string reply;
    std::string body;
};

TEST(ReplyReader, EveryBodyFormArrivesWholeHoweverTheBytesAreCut)
{
    // The chunk extension x=y and the trailer T: v must not reach the body, and both 100 replies
    // are skipped before the 203. The last case needs the s suffix, without which the string would
    // end at the NUL.
    const std::vector<GoodCase> cases {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\nT: v\r\n\r\n",
         "hello"},
        {"until close", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nhello\r\nworld", "hello\r\nworld"},
        {"after 100 Continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: 1\r\n\r\n"
         "HTTP/1.1 203 Non-Authoritative\r\nContent-Length: 2\r\n\r\nok",
         "ok"},
        {"empty", "HTTP/1.1 204 No Content\r\n\r\n", ""},
        {"bytes above 127 and NUL", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\xE0\x92\x00"s, "\xE0\x92\x00"s},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : kPieceSizes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const auto outcome = Read(c.reply, piece);
            EXPECT_FALSE(outcome.failed);
            EXPECT_FALSE(outcome.next.has_value());
            EXPECT_EQ(outcome.body, c.body);
        }
    }
}

TEST(ReplyReader, ALargeBodyReachesTheSinkInWholeBlocksHoweverTheBytesAreCut)
{
    constexpr std::size_t kBlock = 64 * 1024;
    // Three full blocks of 65536 bytes and a rest of 3392 make 200000 bytes.
    std::string body(3 * kBlock + 3392, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The cycle of 23 letters does not fit evenly into a block (65536 % 23 is 9), so the four
        // blocks start with a, j, s and e, and a swapped or repeated block shows.
        body[i] = static_cast<char>('a' + i % 23);
    }
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Gives 40 chunks of 5000 bytes, each announced as 1388 in hex. No full block ends at a chunk
    // edge, so the reader has to gather a block across chunks.
    for (std::size_t at = 0; at < body.size(); at += 5000) {
        const std::string chunk = body.substr(at, 5000);
        std::ostringstream size;
        size << std::hex << chunk.size();
        chunked += size.str() + "\r\n" + chunk + "\r\n";
    }
    chunked += "0\r\n\r\n";

    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
        {"chunked", chunked},
        {"until close", "HTTP/1.0 200 OK\r\n\r\n" + body},
    };
    // Neither the chunk size nor the piece size may show in the sink calls: only the last call is
    // shorter than a block.
    const std::vector<std::size_t> expectedSizes {kBlock, kBlock, kBlock, 3392};
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t {7}, std::size_t {1500}, std::size_t {1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            MemoryReplySource source(c.reply, piece);
            CookieJar cookies;
            std::string received;
            std::vector<std::size_t> sizes;
            ReadReply(source, kPage, cookies, true, {}, [&](const char* data, std::size_t size) {
                received.append(data, size);
                sizes.push_back(size);
            });
            EXPECT_EQ(sizes, expectedSizes);
            // Compared as a bool, since EXPECT_EQ would print both long strings on a mismatch.
            EXPECT_TRUE(received == body);
        }
    }
}

TEST(ReplyReader, ARedirectGivesItsTargetWithTheCookiesItSetAndDropsItsBody)
{
    // From /dir/page the target ../other resolves to /other. Cookie b has no Path and gets the
    // default path /dir, which does not cover /other, so only a is sent on.
    const std::string reply =
        "HTTP/1.1 302 Found\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n"
        "Location: ../other?q=1\r\nContent-Length: 9\r\n\r\nmoved on.";
    for (const std::size_t piece : kPieceSizes) {
        SCOPED_TRACE(piece);
        const auto outcome = Read(reply, piece);
        ASSERT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.next, "/other?q=1");
        EXPECT_EQ(outcome.cookie, "a=1");
        EXPECT_EQ(outcome.body, "");
        // The nine body bytes are read off the source although the sink gets none of them.
        EXPECT_EQ(outcome.unread, 0u);
    }
}

struct BadCase {
    const char* name;
    std::string reply;
};

TEST(ReplyReader, RepliesThatAreNotAPageOrARedirectFail)
{
    // The longest header among the other cases, that of the redirect to nowhere, has 60 bytes and
    // stays under 64, so those cases fail for their own reason; the long X header makes 124. The
    // nine-byte bodies exceed their cap by one.
    GetLimits small;
    small.headerLimit = 64;
    small.bodyLimit = 8;
    const std::vector<BadCase> cases {
        {"nothing", ""},
        {"garbage status line", "HTTP/1.1 OK 200\r\n\r\n"},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
        {"304 with Location", "HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n"},
        {"302 without Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"},
        {"200 with Location is still a page, but cut short",
         "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nab"},
        {"chunked without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
        {"chunk size that overflows",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "fffffffffffffffffffff\r\nab\r\n0\r\n\r\n"},
        {"header past the limit", "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'x') + "\r\n\r\n"},
        {"Content-Length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n123456789"},
        {"body until close past the cap", "HTTP/1.0 200 OK\r\n\r\n123456789"},
        {"header cut short", "HTTP/1.1 200 OK\r\nContent-Len"},
        {"redirect to nowhere", "HTTP/1.1 301 Moved\r\nLocation: http://\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : kPieceSizes) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // Redirects are allowed here, so the 3xx cases fail on their status or Location and
            // not because a redirect is forbidden.
            const auto outcome = Read(c.reply, piece, true, small);
            EXPECT_TRUE(outcome.failed);
            // A reply may fail after part of its body has reached the sink, but the sink must not
            // have received more than the cap.
            EXPECT_LE(outcome.body.size(), small.bodyLimit);
        }
    }
}

TEST(ReplyReader, LineEndsInsideALocationNeverReachTheNextRequest)
{
    // A folded header is one value: its line end becomes a blank, which the request line encodes.
    const auto folded = Read("HTTP/1.1 302 Found\r\nLocation: /a\r\n b\r\nContent-Length: 0\r\n\r\n", 1 << 20);
    // Has to end the test if there is no target, since the next check dereferences it.
    ASSERT_EQ(folded.next, "/a b");
    // The first 21 characters are the whole request line with its line end.
    EXPECT_EQ(BuildGetRequest({"http", "example.test", 80, *folded.next}, false, "").substr(0, 21),
              "GET /a%20b HTTP/1.1\r\n");
    // A line end that starts no header and a bare LF in a value break the reply.
    for (const std::string reply : {"HTTP/1.1 302 Found\r\nLocation: /a\r\nb\r\nContent-Length: 0\r\n\r\n",
                                    "HTTP/1.1 302 Found\r\nLocation: /a\nX-b: 1\r\nContent-Length: 0\r\n\r\n"}) {
        EXPECT_TRUE(Read(reply, 1 << 20).failed) << reply;
    }
}

TEST(ReplyReader, ARedirectPastTheLimitFailsBeforeItsBodyIsRead)
{
    // With mayRedirect false the reader stops after the header: the four bytes of the body stay in
    // the source, whereas the body of a followed redirect is read to its end.
    const auto outcome = Read("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nbody", 1 << 20, false);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.unread, 4u);
}

} // namespace
} // namespace rubricon::http

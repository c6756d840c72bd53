/*
 * Tests that an ExchangeDeadline limits the exchanges that Get makes while the object is in scope
 * on the same thread. Get is not handed the deadline as an argument; Current shows which one is in
 * force. A scripted server supplies a reply that never comes and counts what reaches it, and
 * FailureOfGet turns the FetchError into a kind that the tests can compare.
 */
#include "engine/http/exchange_deadline.h"
#include "engine/http/http_get.h"

#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace rubricon::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Reply;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// Limits so long that only the deadline can end these exchanges within the test's own timeout.
GetLimits Patient()
{
    GetLimits limits;
    limits.resolve = limits.connect = limits.idle = limits.whole = std::chrono::hours(1);
    return limits;
}

FetchFailureKind FailureOfGet(const std::string& url)
{
    try {
        Get(
            url, std::nullopt, [](const char*, std::size_t) {}, Patient());
    } catch (const FetchError& error) {
        return error.Failure().kind;
    }
    // ADD_FAILURE does not leave the function, so a kind still has to be returned; other also
    // differs from the timedOut that the callers expect.
    ADD_FAILURE() << "the exchange succeeded";
    return FetchFailureKind::other;
}

TEST(ExchangeDeadline, EndsAnExchangeThatWouldOutlastIt)
{
    ScriptedHttpServer server;
    ScriptedReply never;
    never.hang = true;
    server.Add(never);
    const ExchangeDeadline deadline(Clock::now() + 300ms);
    EXPECT_EQ(FailureOfGet("http://" + server.HostPort() + "/slow"), FetchFailureKind::timedOut);
    // One connection shows that the exchange had begun when the time ran out and that no second
    // attempt followed.
    EXPECT_EQ(server.Connections(), 1);
}

TEST(ExchangeDeadline, APassedDeadlineStartsNoExchange)
{
    ScriptedHttpServer server;
    server.Add(Reply(200, "first"));
    server.Add(Reply(200, "second"));
    const auto until = Clock::now() + 1h;
    {
        const ExchangeDeadline deadline(until);
        std::string body;
        Get("http://" + server.HostPort() + "/first", std::nullopt,
            [&](const char* d, std::size_t n) { body.append(d, n); });
        EXPECT_EQ(body, "first");
    }
    // The server still has its second reply ready, so a request would succeed. The timeout and the
    // count of one request show that none was sent.
    const ExchangeDeadline passed(Clock::now() - 1ms);
    EXPECT_EQ(FailureOfGet("http://" + server.HostPort() + "/second"), FetchFailureKind::timedOut);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ExchangeDeadline, NestedKeepsTheEarlierAndEndsWithItsScope)
{
    EXPECT_EQ(ExchangeDeadline::Current(), std::nullopt);
    const auto early = Clock::now() + 1s;
    const auto late = early + 1h;
    {
        const ExchangeDeadline outer(early);
        {
            // An inner deadline cannot extend the time: late is an hour after early, so early
            // stays in force.
            const ExchangeDeadline inner(late);
            EXPECT_EQ(ExchangeDeadline::Current(), early);
        }
        {
            // Being 1 ms earlier, this one takes over until its block ends, and then the outer
            // deadline is back.
            const ExchangeDeadline inner(early - 1ms);
            EXPECT_EQ(ExchangeDeadline::Current(), early - 1ms);
        }
        EXPECT_EQ(ExchangeDeadline::Current(), early);
    }
    EXPECT_EQ(ExchangeDeadline::Current(), std::nullopt);
}

TEST(ExchangeDeadline, BelongsToItsOwnThread)
{
    const ExchangeDeadline deadline(Clock::now() + 1s);
    // Starts with a value, so the nullopt checked below must have been written by the other
    // thread.
    std::optional<Clock::time_point> elsewhere = Clock::now();
    std::thread([&] { elsewhere = ExchangeDeadline::Current(); }).join();
    EXPECT_EQ(elsewhere, std::nullopt);
}

} // namespace
} // namespace rubricon::http

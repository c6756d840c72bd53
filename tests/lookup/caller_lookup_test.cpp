#include "engine/build_config.h"
#include "lookup/lookups/caller_lookup.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rubricon::lookup {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedHttpServer;

// The limit runs from when the caller began (reading and splitting the
// number), not from the first exchange: a lookup begun too long ago never
// reaches the network.
TEST(CallerLookup, TheLimitCountsFromTheStartOfTheLookup)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer server;
    std::ostringstream messages;
    CallerLookup lookup({server.HostPort(), server.HostPort()}, std::nullopt, 30s, messages);
    const CallerAnswer answer = lookup.Look("051", "1234567", LookupClock::now() - 31s);
    EXPECT_EQ(answer.outcome, LookupOutcome::timedOut);
    EXPECT_EQ(answer.message, std::string(kTimedOutMessage) + ".");
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
} // namespace rubricon::lookup

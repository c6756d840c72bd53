#include "directory/service/service_metrics.h"

#include "directory_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {
namespace {

// The value of one series of an exposition; fails the test when it is missing.
double Sample(const std::string& exposition, const std::string& series)
{
    const std::size_t at = exposition.find("\n" + series + " ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << series << " in\n" << exposition;
        return -1;
    }
    return std::stod(exposition.substr(at + series.size() + 2));
}

std::int64_t FixtureCount(const std::string& path)
{
    SqliteStore store(path, SqliteDb::Mode::existing);
    return store.Count();
}

// The fixture directory served on two threads, its request log kept aside.
class ServiceMetricsTest : public ::testing::Test {
protected:
    FixtureDatabase database;
    std::ostringstream log;
    RunningService service {database.Path(), ServiceSettings(kVersionText), 2, log};
};

// Clients on several connections at once, spread over both threads: every
// reply and every search is counted once, whichever thread answered it.
TEST_F(ServiceMetricsTest, CountsEveryReplyAndSearchFromEveryThread)
{
    constexpr int kClients = 8;
    constexpr int kRounds = 5;
    const std::vector<std::string> round {
        GetRequest("/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma", true),
        GetRequest("/api/api.php?s=1&cognome=Nessuno&nome=&dove=Roma", true),
        GetRequest("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12", true),
        GetRequest("/it/italy/Inverse.aspx?qPhone=06+1234567", true),
        GetRequest("/nessuna/pagina", true),
        "HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    };
    std::vector<std::string> failures(kClients);
    {
        std::vector<std::jthread> clients;
        for (int client = 0; client < kClients; ++client) {
            clients.emplace_back([&, client] {
                std::string requests;
                for (int i = 0; i < kRounds; ++i) {
                    for (const std::string& request : round) {
                        requests += request;
                    }
                }
                try {
                    SendUntilClosed(service.Port(), requests + GetRequest("/lastver.txt"));
                } catch (const std::exception& error) {
                    failures[client] = error.what();
                }
            });
        }
    }
    for (const std::string& failure : failures) {
        ASSERT_EQ(failure, "");
    }
    const RawReply metrics = Get(service.Port(), "/metrics");
    ASSERT_EQ(metrics.status, 200u);
    EXPECT_EQ(metrics.contentType, "text/plain; version=0.0.4; charset=utf-8");
    const std::string& text = metrics.body;
    const double replies = kClients * (kRounds * static_cast<double>(round.size()) + 1);
    EXPECT_EQ(Sample(text, "rubricon_directory_searches_total{kind=\"name\"}"), kClients * kRounds * 2);
    EXPECT_EQ(Sample(text, "rubricon_directory_searches_total{kind=\"address\"}"), kClients * kRounds);
    EXPECT_EQ(Sample(text, "rubricon_directory_searches_total{kind=\"reverse\"}"), kClients * kRounds);
    EXPECT_EQ(Sample(text, "rubricon_directory_replies_total{status=\"404\"}"), kClients * kRounds);
    EXPECT_EQ(Sample(text, "rubricon_directory_replies_total{status=\"200\"}"), replies - kClients * kRounds);
    EXPECT_EQ(Sample(text, "rubricon_directory_request_duration_seconds_count"), replies);
    EXPECT_EQ(Sample(text, "rubricon_directory_request_duration_seconds_bucket{le=\"+Inf\"}"), replies);
    EXPECT_GT(Sample(text, "rubricon_directory_request_duration_seconds_sum"), 0);
    EXPECT_EQ(Sample(text, "rubricon_directory_store_errors_total"), 0);
    EXPECT_EQ(Sample(text, "rubricon_directory_entries"), static_cast<double>(FixtureCount(database.Path())));

    // The buckets are cumulative: each holds at least what the one before holds.
    const std::regex bucket(R"re(rubricon_directory_request_duration_seconds_bucket\{le="([^"]+)"\} (\d+))re");
    double previousBound = 0;
    double previousCount = 0;
    int buckets = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), bucket); it != std::sregex_iterator(); ++it) {
        const std::string bound = (*it)[1];
        const double count = std::stod((*it)[2]);
        EXPECT_GE(count, previousCount) << bound;
        if (bound != "+Inf") {
            EXPECT_GT(std::stod(bound), previousBound) << bound;
            previousBound = std::stod(bound);
        }
        previousCount = count;
        ++buckets;
    }
    EXPECT_GT(buckets, 1);
}

// Every line is a comment or a sample, and every family is described before its samples.
TEST_F(ServiceMetricsTest, SpeaksThePrometheusTextFormat)
{
    Get(service.Port(), "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma");
    const std::string text = Get(service.Port(), "/metrics").body;
    ASSERT_TRUE(text.ends_with("\n"));
    const std::regex sample(R"re(([a-z_]+)(\{[a-z]+="[^"\\\n]*"\})? [0-9]+(\.[0-9]+)?)re");
    const std::regex type(R"(# TYPE ([a-z_]+) (counter|gauge|histogram))");
    std::vector<std::string> described;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        std::smatch match;
        if (line.starts_with("# HELP ")) {
            continue;
        }
        if (std::regex_match(line, match, type)) {
            described.push_back(match[1]);
            continue;
        }
        ASSERT_TRUE(std::regex_match(line, match, sample));
        const std::string name = match[1];
        ASSERT_FALSE(described.empty());
        EXPECT_TRUE(name.starts_with(described.back())) << "sample outside its family " << described.back();
    }
    EXPECT_EQ(described.size(), 6u);
}

TEST_F(ServiceMetricsTest, CountsStoreErrorsAndLeavesOutTheEntriesWhileTheStoreIsAway)
{
    {
        // Searches read beside any writer, so a directory the service cannot read stands for a store that fails.
        SqliteDb holder(database.Path(), SqliteDb::Mode::existing);
        holder.Execute("ALTER TABLE entries RENAME TO entries_away");
        // On one connection, so that each reply is counted before the next request is read.
        const std::string during = SendUntilClosed(
            service.Port(), GetRequest("/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma", true) +
                                GetRequest("/it/italy/Inverse.aspx?qPhone=06+1234567", true) + GetRequest("/metrics"));
        EXPECT_NE(during.find("\r\n\r\nOOO"), std::string::npos) << during;
        EXPECT_NE(during.find("HTTP/1.1 503 "), std::string::npos) << during;
        // The metrics' own count of the entries failed too.
        EXPECT_NE(during.find("rubricon_directory_store_errors_total 3\n"), std::string::npos) << during;
        EXPECT_EQ(during.find("rubricon_directory_entries"), std::string::npos) << during;
        holder.Execute("ALTER TABLE entries_away RENAME TO entries");
    }
    const std::string after = Get(service.Port(), "/metrics").body;
    // The search, the reverse page and the count of the metrics read while the store was away.
    EXPECT_EQ(Sample(after, "rubricon_directory_store_errors_total"), 3);
    EXPECT_EQ(Sample(after, "rubricon_directory_replies_total{status=\"503\"}"), 1);
    EXPECT_EQ(Sample(after, "rubricon_directory_entries"), static_cast<double>(FixtureCount(database.Path())));
}

} // namespace
} // namespace rubricon::directory::test

#include "directory/service/threaded_service.h"

#include "directory/fill/demo_directory.h"
#include "directory_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

// Searches that find more entries than a reply holds, some, none, or are
// refused, and the other pages.
const std::vector<std::string> kTargets {
    "/api/api.php?s=2&dove=Lombardia&indirizzo=Via&nc=0",
    "/api/api.php?s=1&cognome=B&nome=&dove=Lombardia",
    "/api/api.php?s=1&cognome=R&nome=&dove=Lazio",
    "/api/api.php?s=1&cognome=Ferr&nome=&dove=Sicilia",
    "/api/api.php?s=2&dove=Lombardia&indirizzo=Via&nc=5",
    "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma",
    "/api/api.php?s=1&cognome=&nome=&dove=Roma",
    "/it/italy/Inverse.aspx?qPhone=06+1234567",
    "/lastver.txt",
    "/",
    "/nessuna/pagina",
};

// A demo directory big enough that searches fill and cut their replies.
class ThreadedServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SqliteStore store(path, SqliteDb::Mode::create);
        GenerateDemo(store, 3000);
    }

    ScopedTempFolder folder {false};
    std::string path = folder.File("demo.sqlite");
};

// Many clients at once on several threads get, byte for byte, what one
// client gets from a single thread, request after request on each connection.
TEST_F(ThreadedServiceTest, ManyClientsOnSeveralThreadsGetTheSingleThreadReplies)
{
    std::vector<RawReply> expected;
    {
        RunningService single(path, "2.0", 1);
        for (const std::string& target : kTargets) {
            expected.push_back(Get(single.Port(), target));
        }
    }
    const auto records = [](const RawReply& reply) {
        return std::count(reply.body.begin(), reply.body.end(), '~') / 4;
    };
    ASSERT_EQ(records(expected[0]), 100) << "the first search is cut";
    ASSERT_GT(records(expected[1]), 10);
    ASSERT_EQ(expected[5].body, "NORES");

    RunningService several(path, "2.0", 4);
    constexpr std::size_t kClients = 24;
    constexpr std::size_t kRounds = 3;
    std::vector<std::vector<RawReply>> replies(kClients);
    std::vector<std::string> failures(kClients);
    {
        std::vector<std::jthread> clients;
        for (std::size_t client = 0; client < kClients; ++client) {
            clients.emplace_back([&, client] {
                // Each client starts at another target, so different searches run side by side.
                std::vector<std::string> requests;
                for (std::size_t i = 0; i < kRounds * kTargets.size(); ++i) {
                    requests.push_back(GetRequest(kTargets[(client + i) % kTargets.size()], true));
                }
                try {
                    replies[client] = Exchange(several.Port(), requests);
                } catch (const std::exception& error) {
                    failures[client] = error.what();
                }
            });
        }
    }
    for (std::size_t client = 0; client < kClients; ++client) {
        SCOPED_TRACE("client " + std::to_string(client));
        ASSERT_EQ(failures[client], "");
        ASSERT_EQ(replies[client].size(), kRounds * kTargets.size());
        for (std::size_t i = 0; i < replies[client].size(); ++i) {
            const std::size_t target = (client + i) % kTargets.size();
            SCOPED_TRACE(kTargets[target]);
            EXPECT_EQ(replies[client][i].status, expected[target].status);
            EXPECT_EQ(replies[client][i].contentType, expected[target].contentType);
            EXPECT_EQ(replies[client][i].body, expected[target].body);
        }
    }
}

} // namespace
} // namespace rubricon::directory::test

/*
 * Feeds the same entries to PostingGatherer under different memory bounds and compares the
 * resulting chunks with a plain map built alongside. A gatherer that stays within its bound writes
 * finished chunks. One that had to split writes several runs, whose chunks must be sorted and
 * passed through ChunkJoiner before they count as finished; the test does both steps just as
 * Split() calls for.
 */
#include "directory/store/posting_gathering.h"

#include "directory/store/posting_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace rubricon::directory::test {
namespace {

using Key = std::pair<std::int64_t, std::string>;

// One call of a writer callback. The word arrives as a string_view, which owns nothing, so it is
// copied here.
struct Chunk {
    std::int64_t place;
    std::string word;
    std::vector<std::int64_t> ids;
};

// However many runs memory's bound cuts a load into, each key ends with all
// its ids, in order, in full chunks but for its last.
TEST(PostingGatheringTest, EveryKeyGetsAllItsIdsInFullChunksWhateverTheRuns)
{
    std::map<Key, std::vector<std::int64_t>> expected;
    struct Noted {
        std::vector<std::int64_t> places;
        std::vector<std::string> words;
        std::int64_t id;
    };
    std::vector<Noted> entries;
    for (std::int64_t n = 1; n <= 1000; ++n) {
        // For n = 50 this gives places 3 and 10, words "" and "w1", and id 800; "rare" is then
        // added, which makes 2 x 3 = 6 postings. Ids rise with n, so the expected lists are built
        // in order.
        Noted entry {{1 + n % 3, 10 + n % 2}, {"", "w" + std::to_string(n % 7)}, n * 16};
        if (n % 50 == 0) {
            entry.words.push_back("rare");
        }
        for (const std::int64_t place : entry.places) {
            for (const std::string& word : entry.words) {
                expected[{place, word}].push_back(entry.id);
            }
        }
        entries.push_back(entry);
    }
    // The entries make 4040 postings in all: 4 for each of 1000 entries and 2 more for each of the
    // 20 with "rare". A bound of 1500 therefore cuts the load, and a bound of 1 is exceeded by
    // every single entry.
    const struct {
        const char* name;
        std::size_t maxPostings;
        bool split;
    } cases[] = {
        {"one run", kMaxGatheredPostings, false},
        {"a few runs", 1500, true},
        {"a run for every entry", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chunk> written;
        PostingGatherer gatherer(
            [&](std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids) {
                written.push_back({place, std::string(word), ids});
            },
            c.maxPostings);
        for (const Noted& entry : entries) {
            gatherer.Add(entry.places, entry.words, entry.id);
        }
        gatherer.Finish();
        EXPECT_EQ(gatherer.Split(), c.split);

        std::vector<Chunk> joined;
        if (gatherer.Split()) {
            // Brings all chunks of a key together, and orders them by last id. Runs follow one
            // another in id order, so a key's chunks don't overlap and the last id is enough to
            // place them.
            std::sort(written.begin(), written.end(), [](const Chunk& a, const Chunk& b) {
                return std::tie(a.place, a.word, a.ids.back()) < std::tie(b.place, b.word, b.ids.back());
            });
            ChunkJoiner joiner([&](std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids) {
                joined.push_back({place, std::string(word), ids});
            });
            for (const Chunk& chunk : written) {
                joiner.Add(chunk.place, chunk.word, EncodeIds(chunk.ids));
            }
            joiner.Finish();
        } else {
            joined = written;
        }

        std::map<Key, std::vector<std::vector<std::int64_t>>> chunksOf;
        for (const Chunk& chunk : joined) {
            chunksOf[{chunk.place, chunk.word}].push_back(chunk.ids);
        }
        // Together with the comparison below this catches lost and invented keys: an unknown key
        // would find an empty expected list and fail.
        ASSERT_EQ(chunksOf.size(), expected.size());
        for (const auto& [key, chunks] : chunksOf) {
            SCOPED_TRACE(std::to_string(key.first) + " '" + key.second + "'");
            std::vector<std::int64_t> all;
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                EXPECT_LE(chunks[i].size(), kLoadChunkIds);
                // Only the last chunk of a key may be short.
                if (i + 1 < chunks.size()) {
                    EXPECT_EQ(chunks[i].size(), kLoadChunkIds);
                }
                all.insert(all.end(), chunks[i].begin(), chunks[i].end());
            }
            EXPECT_EQ(all, expected[key]);
        }
    }
}

} // namespace
} // namespace rubricon::directory::test

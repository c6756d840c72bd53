/*
 * Checks the encoding of id lists into byte strings: that ids survive the round trip, that close
 * ids stay small, and that a reader can stop partway. EncodeIds writes the chunks that DecodeIds
 * and ForEachId read.
 */
#include "directory/store/posting_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace rubricon::directory::test {
namespace {

TEST(PostingListTest, IdsComeBackAsTheyWent)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
    };
    // The gaps of the last case only just fit a signed 64-bit number: from min + 1 to -1 is 2^63 -
    // 2.
    const Case cases[] = {
        {"none", {}},
        {"one", {16}},
        {"ids of a renumbered directory", {16, 32, 48, 1600, 1616}},
        {"negative ids, from entries put before the first", {-48, -32, -16, 0, 16}},
        {"gaps that need every byte of a varint",
         {std::numeric_limits<std::int64_t>::min() / 2, 0, std::numeric_limits<std::int64_t>::max() / 2}},
        {"the largest and smallest ids",
         {std::numeric_limits<std::int64_t>::min() + 1, -1, 1, std::numeric_limits<std::int64_t>::max() - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeIds(EncodeIds(c.ids)), c.ids);
    }
}

TEST(PostingListTest, CloseIdsTakeOneByteEach)
{
    std::vector<std::int64_t> ids;
    // 128 ids from 16 to 2048, each 16 after the last, must take 128 bytes.
    for (std::int64_t id = 16; id <= 16 * 128; id += 16) {
        ids.push_back(id);
    }
    EXPECT_EQ(EncodeIds(ids).size(), ids.size());
}

TEST(PostingListTest, ReadingStopsWhereTheCallerSays)
{
    const std::string chunk = EncodeIds({10, 20, 30, 40});
    std::vector<std::int64_t> read;
    // The callback's false ends the reading: 30 is still handed over, 40 is not, and ForEachId
    // returns false for a list not read to its end.
    const bool whole = ForEachId(chunk, [&](std::int64_t id) {
        read.push_back(id);
        return id < 30;
    });
    EXPECT_FALSE(whole);
    EXPECT_EQ(read, (std::vector<std::int64_t> {10, 20, 30}));
}

} // namespace
} // namespace rubricon::directory::test

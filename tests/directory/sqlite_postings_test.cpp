#include "directory/store/sqlite_store.h"

#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

// Enough entries under one key for its chunk of ids to split more than once.
constexpr int kEntries = 700;

Entry Numbered(int i)
{
    // Given names in reverse, so that every entry goes in before the ones put earlier.
    char given[16];
    std::snprintf(given, sizeof given, "N%04d", kEntries - i);
    return Entry {"Rossi", given,   "Via Appia", std::to_string(i % 7 + 1),   "00100", "Roma",
                  "RM",    "Lazio", "06",        std::to_string(3000000 + i), true};
}

std::vector<std::string> Numbers(const SearchResult& result)
{
    std::vector<std::string> numbers;
    for (const Entry& entry : result.entries) {
        numbers.push_back(entry.number);
    }
    return numbers;
}

// What the searches below must find after the puts and removals: the entries
// left, in reply order (by given name), all of them or those of house number 3.
std::vector<std::string> Expected(const std::vector<bool>& removed, bool onlyNumberThree)
{
    std::vector<std::string> numbers;
    for (int i = kEntries - 1; i >= 0; --i) {
        if (!removed[i] && (!onlyNumberThree || i % 7 + 1 == 3)) {
            numbers.push_back(std::to_string(3000000 + i));
        }
    }
    return numbers;
}

// Entries put one at a time into a directory that holds some already, and
// removed one at a time, keep every key's ids in order and whole through
// chunks that split and shrink.
TEST(SqlitePostingsTest, EntriesPutAndRemovedOneByOneAreFoundInReplyOrder)
{
    const ScopedTempFolder folder(false);
    SqliteStore store(folder.File("directory.sqlite"), SqliteDb::Mode::create);
    store.Put(Numbered(0));
    {
        // One transaction, for speed; on a directory that is not empty each entry still goes in by itself.
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        for (int i = 1; i < kEntries; ++i) {
            store.Put(Numbered(i));
        }
        batch->Commit();
    }
    std::vector<bool> removed(kEntries, false);
    for (int i = 0; i < kEntries; i += 3) {
        ASSERT_TRUE(store.Remove("06" + std::to_string(3000000 + i)));
        removed[i] = true;
    }
    const std::size_t all = 2 * kEntries;
    for (const char* place : {"Roma", "RM", "Lazio"}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(Numbers(store.FindByName({"Rossi", "", place}, all)), Expected(removed, false));
        EXPECT_EQ(Numbers(store.FindByName({"R", "", place}, all)), Expected(removed, false));
        EXPECT_EQ(Numbers(store.FindByAddress({place, "Via Appia", 0}, all)), Expected(removed, false));
        EXPECT_EQ(Numbers(store.FindByAddress({place, "Ap", 3}, all)), Expected(removed, true));
    }
    const SearchResult cut = store.FindByName({"Rossi", "", "Roma"}, 100);
    EXPECT_TRUE(cut.cut);
    std::vector<std::string> first = Expected(removed, false);
    first.resize(100);
    EXPECT_EQ(Numbers(cut), first);
}

} // namespace
} // namespace rubricon::directory::test

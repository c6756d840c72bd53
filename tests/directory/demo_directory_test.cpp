#include "directory/fill/demo_directory.h"

#include "directory/fill/csv_import.h"
#include "directory_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

constexpr std::size_t kSample = 4000;

// Two demo directories made in separate files, read back.
class DemoDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"one.sqlite", "two.sqlite"}) {
            SqliteStore store(folder.File(name), SqliteDb::Mode::create);
            GenerateDemo(store, kSample);
            rows.push_back(EntryRows(store));
        }
    }

    ScopedTempFolder folder {false};
    std::vector<std::vector<std::string>> rows;
};

TEST_F(DemoDirectoryTest, IsTheSameEveryRun)
{
    ASSERT_EQ(rows[0].size(), kSample);
    EXPECT_EQ(rows[0], rows[1]);
}

TEST_F(DemoDirectoryTest, LooksLikeAnItalianDirectory)
{
    SqliteStore store(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    auto count = [&](const char* where) {
        Statement statement(store.Db(), std::string("SELECT count(*) FROM entries WHERE ") + where);
        statement.Step();
        return statement.Integer(0);
    };
    EXPECT_GT(count("surname LIKE '%''%'"), 0) << "apostrophes such as D'Amico";
    EXPECT_GT(count("surname || given_name || street || town GLOB '*[^ -~]*'"), 0) << "accented letters";
    EXPECT_GT(count("given_name = ''"), static_cast<std::int64_t>(kSample / 10)) << "businesses";
    EXPECT_GT(count("given_name <> ''"), static_cast<std::int64_t>(kSample / 2)) << "people";
    EXPECT_GT(count("reverse_consent = 0"), 0);
    EXPECT_GT(count("reverse_consent = 1"), count("reverse_consent = 0"));
    EXPECT_EQ(count("length(cap) <> 5 OR cap GLOB '*[^0-9]*'"), 0);
    EXPECT_EQ(count("length(province) <> 2"), 0);
    EXPECT_EQ(count("prefix GLOB '*[^0-9]*' OR number GLOB '*[^0-9]*' OR length(prefix || number) NOT BETWEEN 8 AND 11"), 0);
    EXPECT_GT(count("town = 'Roma'"), static_cast<std::int64_t>(kSample / 50)) << "towns weighted by population";
    EXPECT_TRUE(store.IsDemo()) << "the home page must call the entries invented";
}

TEST_F(DemoDirectoryTest, EveryEntryIsFoundByItsOwnNameAndAddress)
{
    SqliteStore store(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    Statement sample(store.Db(), "SELECT surname, given_name, town, street, house_number, prefix || number "
                                 "FROM entries WHERE id % 97 = 0");
    int checked = 0;
    while (sample.Step()) {
        SCOPED_TRACE(sample.Text(0) + " " + sample.Text(1) + ", " + sample.Text(3) + " " + sample.Text(4) + ", " +
                     sample.Text(2));
        auto holds = [&](const SearchResult& result) {
            for (const Entry& entry : result.entries) {
                if (entry.prefix + entry.number == sample.Text(5)) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(holds(store.FindByName({sample.Text(0), sample.Text(1), sample.Text(2)}, 1000)));
        EXPECT_TRUE(holds(store.FindByAddress({sample.Text(2), sample.Text(3), std::stoll(sample.Text(4))}, 1000)));
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

} // namespace
} // namespace rubricon::directory::test

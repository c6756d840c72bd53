#include "directory_fixture.h"

#include "directory/store/sqlite_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {
namespace {

Entry Roman(int number)
{
    return Entry {"Cognome" + std::to_string(number), "Nome", "Via Appia", "1", "00184", "Roma", "RM", "Lazio", "06",
                  std::to_string(7000000 + number),   true};
}

// A search must not wait for a writer: with the writer holding the file
// exclusively mid-way through a removal, the search answers from the last commit.
TEST(SqliteReadersTest, ASearchAnswersWhileAWriterHoldsTheFile)
{
    FixtureDatabase database;
    SqliteDb writer(database.Path(), SqliteDb::Mode::existing);
    SqliteStore reader(database.Path(), SqliteDb::Mode::existing);
    reader.RefuseWrites();
    const std::size_t before = reader.FindByName({"Rossi", "", "Roma"}, 100).entries.size();
    ASSERT_GE(before, 2u);

    writer.Execute("BEGIN EXCLUSIVE");
    writer.Execute("DELETE FROM entries WHERE surname = 'Rossi'");
    SearchResult during;
    EXPECT_NO_THROW(during = reader.FindByName({"Rossi", "", "Roma"}, 100));
    EXPECT_EQ(during.entries.size(), before);
    writer.Execute("ROLLBACK");
}

// Searches on threads of their own go on while removals and an import of
// many entries commit: none of them fails.
TEST(SqliteReadersTest, NoSearchFailsWhileRemovalsAndAnImportCommit)
{
    FixtureDatabase database;
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        for (int i = 0; i < 200; ++i) {
            store.Put(Roman(i));
        }
        batch->Commit();
    }
    std::atomic<bool> writing = true;
    std::atomic<int> failed = 0;
    std::atomic<int> answered = 0;
    std::vector<std::jthread> searchers;
    // A writer that fails must end the searches too, or the test waits for them forever.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> stopSearches(
        &writing, [](std::atomic<bool>* flag) { *flag = false; });
    for (int t = 0; t < 3; ++t) {
        searchers.emplace_back([&] {
            SqliteStore store(database.Path(), SqliteDb::Mode::existing);
            store.RefuseWrites();
            // At least a few searches each, however fast the writer is.
            for (int done = 0; writing || done < 20; ++done) {
                try {
                    if (store.FindByName({"Cognome", "", "Roma"}, 100).entries.empty()) {
                        ++failed;
                    }
                    ++answered;
                } catch (const StoreError&) {
                    ++failed;
                }
            }
        });
    }
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        for (int i = 0; i < 100; i += 5) {
            EXPECT_TRUE(store.Remove("06 " + std::to_string(7000000 + i)));
        }
        // Out of order, so that the commit renumbers and indexes every entry again.
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        for (int i = 3000; i > 200; --i) {
            store.Put(Roman(i));
        }
        batch->Commit();
        EXPECT_EQ(store.Count(), static_cast<std::int64_t>(FixtureEntries().size()) + 200 - 20 + 2800);
    }
    writing = false;
    searchers.clear();
    EXPECT_EQ(failed, 0);
    EXPECT_GE(answered, 60);
}

// A removal kept waiting by a running import says that the import is running,
// and by any other writer that the file is busy; either way it erases nothing.
TEST(SqliteReadersTest, ARemovalKeptWaitingByAnImportSaysSo)
{
    FixtureDatabase database;
    SqliteStore remover(database.Path(), SqliteDb::Mode::existing);
    const auto refusal = [&] {
        try {
            remover.Remove("06 1234567");
        } catch (const StoreError& error) {
            return std::string(error.what());
        }
        return std::string("erased");
    };
    {
        SqliteStore importer(database.Path(), SqliteDb::Mode::existing);
        const std::unique_ptr<WriteBatch> import = importer.BeginWrites();
        EXPECT_EQ(refusal(), "\xC3\xA8 in corso un'importazione in " + database.Path() +
                                 ": nulla \xC3\xA8 stato cancellato; riprovare quando \xC3\xA8 finita");
    }
    {
        SqliteDb otherWriter(database.Path(), SqliteDb::Mode::existing);
        const Transaction writing(otherWriter);
        const std::string busy = refusal();
        EXPECT_EQ(busy.find("importazione"), std::string::npos) << busy;
        EXPECT_NE(busy.find("database is locked"), std::string::npos) << busy;
    }
    EXPECT_FALSE(std::filesystem::exists(database.Path() + "-import"));
    const std::optional<Removal> removed = remover.Remove("06 1234567");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->entry.givenName, "Mario");
    EXPECT_FALSE(removed->overwritePending);
}

} // namespace
} // namespace rubricon::directory::test

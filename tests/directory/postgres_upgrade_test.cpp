/*
 * Checks that UpgradePostgresDirectory brings a database of the earlier layout to the current one
 * with its entries and replies unchanged, and that a failed upgrade leaves it as it was. Each test
 * gets an empty database, writes its starting state there, runs the upgrade and then reads the
 * result with plain SQL. The store classes can't do that reading for the earlier layout, as they
 * refuse to open it.
 */
#include "directory/fill/postgres_upgrade.h"

#include "directory/store/pg_connection.h"
#include "directory/store/postgres_store.h"
#include "earlier_layout.h"
#include "postgres_server.h"

#include <gtest/gtest.h>

namespace rubricon::directory::test {
namespace {

constexpr std::chrono::seconds kLimit {30};

class PostgresUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PostgresServer::Available()) {
            GTEST_SKIP() << PostgresServer::MissingMessage();
        }
        m_uri = SharedPostgresServer().NewDatabase();
    }

    // Every column of every entry, in the order replies list them.
    std::vector<std::string> StoredColumns()
    {
        PgConnection connection(m_uri, kLimit);
        const PgResult rows = connection.Execute(
            "SELECT concat_ws('|', surname, given_name, street, house_number, house_value, cap, town, province, "
            "region, prefix, number, phone, reverse_consent, sort_key) FROM entries ORDER BY sort_key, id");
        std::vector<std::string> all;
        for (int row = 0; row < rows.Rows(); ++row) {
            all.push_back(rows.Text(row, 0));
        }
        return all;
    }

    // The first column of the first row, as text, which is why counts are compared with strings
    // such as "0". Each call opens its own connection and so sees only what has been committed.
    std::string Query(const std::string& sql)
    {
        PgConnection connection(m_uri, kLimit);
        return connection.Execute(sql).Text(0, 0);
    }

    std::string m_uri;
};

TEST_F(PostgresUpgradeTest, KeepsEveryEntryAndEveryReplyOfTheEarlierLayout)
{
    WriteEarlierPostgresLayout(m_uri, EarlierRows());
    const std::vector<std::string> before = StoredColumns();

    // The optional tells an upgrade that did its work, here with 5, from one that had nothing to
    // do, which gives nullopt.
    EXPECT_EQ(UpgradePostgresDirectory(m_uri), std::optional<std::int64_t>(5));

    EXPECT_EQ(Query("SELECT max(version) FROM directory_schema"), std::to_string(kPostgresSchemaVersion));
    EXPECT_EQ(StoredColumns(), before);
    // pg_namespace lists the schemas of the database: the one the upgrade works in must be gone
    // afterwards.
    EXPECT_EQ(Query("SELECT count(*) FROM pg_namespace WHERE nspname = 'rubricon_upgrade'"), "0");
    PostgresStore store(m_uri, StoreMode::read);
    ExpectRepliesOfEarlierRows(store);
    // A second run finds nothing to do.
    EXPECT_EQ(UpgradePostgresDirectory(m_uri), std::nullopt);
}

TEST_F(PostgresUpgradeTest, NothingButTheUpgradeOpensTheEarlierLayout)
{
    WriteEarlierPostgresLayout(m_uri, EarlierRows());
    // Even create must not build a new directory over an earlier one. The error has to name the
    // full upgrade command with this database's URI, ready to be copied.
    for (const StoreMode mode : {StoreMode::read, StoreMode::write, StoreMode::create}) {
        try {
            PostgresStore store(m_uri, mode);
            ADD_FAILURE() << "opened in mode " << static_cast<int>(mode);
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find("aggiornarlo con 'rubricon-directory upgrade --db " + m_uri + "'"),
                      std::string::npos)
                << error.what();
        }
    }
    // Still version 1: the refused attempts changed nothing.
    EXPECT_EQ(Query("SELECT max(version) FROM directory_schema"), "1");
}

TEST_F(PostgresUpgradeTest, AFailureAtTheSwapLeavesTheEarlierDirectoryWhole)
{
    WriteEarlierPostgresLayout(m_uri, EarlierRows());
    // Another program's table of the same name as one of the new layout's.
    PgConnection(m_uri, kLimit).ExecuteScript("CREATE TABLE postings(note text)");
    const std::vector<std::string> before = StoredColumns();

    EXPECT_THROW(UpgradePostgresDirectory(m_uri), StoreError);

    EXPECT_EQ(Query("SELECT max(version) FROM directory_schema"), "1");
    EXPECT_EQ(StoredColumns(), before);
    EXPECT_EQ(Query("SELECT count(*) FROM pg_namespace WHERE nspname = 'rubricon_upgrade'"), "0");
    // The earlier layout's full-text column must still answer searches after the failure, beyond
    // merely holding the same rows.
    EXPECT_EQ(Query("SELECT count(*) FROM entries WHERE words @@ 'rossi'::tsquery"), "3");
}

// The database has a table but none of a directory's, so the upgrade must refuse it and leave no
// schema of its own behind.
TEST_F(PostgresUpgradeTest, RefusesWhatIsNotADirectory)
{
    PgConnection(m_uri, kLimit).ExecuteScript("CREATE TABLE notes(text text)");
    EXPECT_THROW(UpgradePostgresDirectory(m_uri), StoreError);
    EXPECT_EQ(Query("SELECT count(*) FROM pg_namespace WHERE nspname = 'rubricon_upgrade'"), "0");
}

} // namespace
} // namespace rubricon::directory::test

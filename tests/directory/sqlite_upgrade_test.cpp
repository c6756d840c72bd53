/*
 * Upgrades directory files of earlier layouts in place and compares what can be read of each file
 * before and after the call. A good upgrade keeps entries, replies, mode and owner; a current file
 * is not touched; a refused or failed upgrade throws StoreError and leaves the old bytes. The
 * helpers look at the file from outside the upgrade, as raw bytes, as file status and through
 * short-lived database connections. Each file sits in a temporary folder of its own, so that
 * listing the folder shows whatever an upgrade left behind.
 */
#include "directory/fill/sqlite_upgrade.h"

#include "directory_fixture.h"
#include "earlier_layout.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rubricon::directory::test {
namespace {

namespace fs = std::filesystem;
using rubricon::test::ScopedTempFolder;

// A file that cannot be opened reads as empty and reports nothing, so the callers notice a lost
// file by comparing with bytes read earlier.
std::string WholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct stat StatOf(const std::string& path)
{
    // The function called stat hides the type of that name, hence the word struct. It starts
    // zeroed because EXPECT_EQ does not stop the test: after a failure the caller gets zeros, not
    // garbage.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// Every column but the id, in the order replies list the entries.
std::vector<std::string> StoredColumns(const std::string& path)
{
    SqliteDb db(path, SqliteDb::Mode::existing);
    // In SQL a NULL in one column makes the whole joined text NULL, so each row also depends on
    // every column being filled. The id breaks ties between equal sort keys but stays out of the
    // text, so an upgrade may renumber the entries.
    Statement rows(db,
                   "SELECT surname || '|' || given_name || '|' || street || '|' || house_number || '|' || "
                   "house_value || '|' || cap || '|' || town || '|' || province || '|' || region || '|' || "
                   "prefix || '|' || number || '|' || phone || '|' || reverse_consent || '|' || sort_key "
                   "FROM entries ORDER BY sort_key, id");
    std::vector<std::string> all;
    while (rows.Step()) {
        all.push_back(rows.Text(0));
    }
    return all;
}

std::int64_t UserVersion(const std::string& path)
{
    SqliteDb db(path, SqliteDb::Mode::existing);
    Statement version(db, "PRAGMA user_version");
    version.Step();
    return version.Integer(0);
}

// Only the file itself is left in its folder: no half-made upgrade, no journal.
void ExpectAloneInItsFolder(const std::string& path)
{
    // Listing the folder catches leftovers under whatever name. An empty folder passes too, so the
    // callers check the file itself as well.
    for (const auto& item : fs::directory_iterator(fs::path(path).parent_path())) {
        EXPECT_EQ(item.path().string(), path);
    }
}

// Every earlier layout holds the same entry columns; the later ones marked their files 2 and 3.
class SqliteUpgradeFromTest : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(SqliteUpgradeFromTest, KeepsEveryEntryAndEveryReplyOfTheEarlierLayout)
{
    ScopedTempFolder folder(false);
    const std::string path = folder.File("directory.sqlite");
    WriteEarlierLayoutFile(path, EarlierRows());
    // The file is written with mark 1; for 2 and 3 changing the mark is enough, as the entry
    // columns are the same.
    if (GetParam() != 1) {
        SqliteDb db(path, SqliteDb::Mode::existing);
        db.Execute(("PRAGMA user_version = " + std::to_string(GetParam())).c_str());
    }
    // SQLite creates files as 0644 less the umask, commonly 0644, so 0640 shows whether a new file
    // was given the old one's mode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file away takes root. User and group differ, so that mixing them up would show.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    const std::vector<std::string> before = StoredColumns(path);

    EXPECT_EQ(UpgradeSqliteDirectory(path), std::optional<std::int64_t>(5));

    EXPECT_EQ(UserVersion(path), kSqliteSchemaVersion);
    EXPECT_EQ(StoredColumns(path), before);
    const struct stat after = StatOf(path);
    // The mask drops the file type: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
        EXPECT_EQ(after.st_gid, 4322u);
    }
    ExpectAloneInItsFolder(path);

    // Opened after the folder was listed, since an open database can have files of its own beside
    // it.
    SqliteStore store(path, SqliteDb::Mode::existing);
    ExpectRepliesOfEarlierRows(store);
}

INSTANTIATE_TEST_SUITE_P(EarlierLayouts, SqliteUpgradeFromTest, ::testing::Values(1, 2, 3));

TEST(SqliteUpgradeTest, LeavesACurrentFileUntouched)
{
    const FixtureDatabase current;
    const std::string bytes = WholeFile(current.Path());
    // Equal bytes could also come from a rewrite or a copy: the modification time gives away the
    // first, the inode number a new file renamed over the old one.
    const struct stat before = StatOf(current.Path());

    EXPECT_EQ(UpgradeSqliteDirectory(current.Path()), std::nullopt);

    const struct stat after = StatOf(current.Path());
    EXPECT_EQ(WholeFile(current.Path()), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectAloneInItsFolder(current.Path());
}

TEST(SqliteUpgradeTest, RefusesWhatIsNotADirectoryAndLeavesItAsItWas)
{
    struct Case {
        const char* name;
        const char* sql; // null: the file is plain text
    };
    // The last two cases are each wrong in one respect: one has an entries table but a mark that
    // is not accepted, the other an accepted mark but no entries table. Neither the mark nor the
    // table is enough by itself.
    const Case cases[] = {
        {"a CSV file", nullptr},
        {"another program's database", "CREATE TABLE notes(text TEXT)"},
        {"a later layout", "CREATE TABLE entries(id INTEGER PRIMARY KEY); PRAGMA user_version = 5"},
        {"version 1 without the entries", "CREATE TABLE other(x); PRAGMA user_version = 1"},
    };
    for (const Case& c : cases) {
        ScopedTempFolder folder(false);
        const std::string path = folder.File("directory.sqlite");
        if (c.sql) {
            // The temporary connection closes at the end of this statement, so the bytes read
            // below are those of a finished file.
            SqliteDb(path, SqliteDb::Mode::create).Execute(c.sql);
        } else {
            std::ofstream(path, std::ios::binary) << "cognome,nome\nRossi,Mario\n";
        }
        const std::string bytes = WholeFile(path);
        try {
            UpgradeSqliteDirectory(path);
            ADD_FAILURE() << c.name << ": upgraded";
        } catch (const StoreError& error) {
            EXPECT_EQ(std::string(error.what()), path + " non \xC3\xA8 un database di rubricon-directory") << c.name;
        }
        EXPECT_EQ(WholeFile(path), bytes) << c.name;
        ExpectAloneInItsFolder(path);
    }
}

// Files this process writes may grow only so far while it lives.
class FileSizeLimit {
public:
    // Past the limit a write raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead, as on a full disk, so the signal is dealt with before
    // the limit is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down; a process without root could not raise the hard one
        // again.
        const rlimit limit {bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        // Last, so that no write meets the lowered limit with the default action back in force.
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before {};
    void (*m_signal)(int) = nullptr;
};

TEST(SqliteUpgradeTest, AFailureMidwayLeavesTheOldFileWhole)
{
    // Numbers written apart in two rows but the same digits: the second would replace the first.
    std::vector<EarlierRow> sameNumber = EarlierRows();
    // 063 and 333333 join to 063333333, the digits of phone; the blank at its end keeps the two
    // phones apart as text.
    sameNumber.push_back(sameNumber.back());
    sameNumber.back().entry.prefix = "063";
    sameNumber.back().entry.number = "333333";
    sameNumber.back().phone = "063333333 ";

    std::vector<EarlierRow> many;
    // The five rows are repeated with numbers 5000000 to 5000199, so no two entries clash, and
    // phone is rebuilt to agree with its parts.
    for (int i = 0; i < 200; ++i) {
        EarlierRow row = EarlierRows()[static_cast<std::size_t>(i % 5)];
        row.entry.number = std::to_string(5000000 + i);
        row.phone = row.entry.prefix + row.entry.number;
        many.push_back(row);
    }

    struct Case {
        const char* name;
        std::vector<EarlierRow> rows;
        // The new file cannot grow past this part of the old file's size; 0: no limit.
        double sizeLimit;
        const char* message;
    };
    const Case cases[] = {
        {"an entry would be lost", sameNumber, 0, "non ha ritrovato tutte le voci: il file resta com'era"},
        {"the disk fills up", many, 0.5, "errore del database"},
    };
    for (const Case& c : cases) {
        ScopedTempFolder folder(false);
        const std::string path = folder.File("directory.sqlite");
        WriteEarlierLayoutFile(path, c.rows);
        const std::string bytes = WholeFile(path);
        try {
            // Set after the old file is written and read, and gone before the catch block runs,
            // because leaving the try destroys it. The checks below and the next case therefore
            // write without a limit.
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit != 0) {
                // With 0.5, an old file of 100000 bytes lets no file grow past 50000.
                limit.emplace(static_cast<rlim_t>(c.sizeLimit * static_cast<double>(bytes.size())));
            }
            UpgradeSqliteDirectory(path);
            ADD_FAILURE() << c.name << ": upgraded";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
        EXPECT_EQ(WholeFile(path), bytes) << c.name;
        EXPECT_EQ(UserVersion(path), 1) << c.name;
        ExpectAloneInItsFolder(path);
    }
}

} // namespace
} // namespace rubricon::directory::test

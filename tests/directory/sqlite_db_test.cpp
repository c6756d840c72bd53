#include "directory/store/sqlite_db.h"

#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

// Opens path as nobody (or as this user, when it is not root) and prints the
// error, so that the parent can read it; exits 0 only when it was refused.
[[noreturn]] void OpenAsAnotherUser(const std::string& path)
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::_Exit(100);
    }
    try {
        SqliteDb db(path, SqliteDb::Mode::existing);
    } catch (const StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::_Exit(0);
    }
    std::_Exit(1);
}

// A file the service cannot open, as a restore by root leaves it, is refused
// with the owner and mode that stand in the way, and the user that met them.
TEST(SqliteDbTest, SaysWhoOwnsAFileOrFolderItMayNotOpen)
{
    const ScopedTempFolder folder(false);
    // Folders above a test's own may be closed to nobody; this one is open to all.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string me = ::geteuid() == 0 ? "nobody" : "";
    {
        SqliteDb made(folder.File("restored.sqlite"), SqliteDb::Mode::create);
    }
    ::mkdir(folder.File("closed").c_str(), 0700);
    {
        SqliteDb made(folder.File("closed/elenco.sqlite"), SqliteDb::Mode::create);
    }
    ASSERT_EQ(::chmod(folder.File("restored.sqlite").c_str(), 0600), 0);
    if (::geteuid() != 0) {
        // Without root there is no other user to be: the owner closes its own file and folder instead.
        ASSERT_EQ(::chmod(folder.File("restored.sqlite").c_str(), 0), 0);
        ASSERT_EQ(::chmod(folder.File("closed").c_str(), 0), 0);
    }
    const std::string owner = ::geteuid() == 0 ? "root:root" : "";
    const struct {
        const char* name;
        std::string path;
        std::string said;
    } cases[] = {
        {"file", folder.File("restored.sqlite"),
         "unable to open database file \\(permesso negato: il file è di " + owner +
             ".* con permessi 0[0-7]00; "
             "questo processo è dell'utente " +
             me},
        {"folder", folder.File("closed/elenco.sqlite"),
         "unable to open database file \\(permesso negato: la cartella [^ ]*/closed è di " + owner +
             ".* con permessi 0[0-7]00; questo processo è dell'utente " + me},
        {"missing", folder.File("nessuno.sqlite"), "unable to open database file \\(il file non esiste\\)"},
    };
    // The child runs the test again from its start, in folders of its own: the paths are not in the patterns.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(OpenAsAnotherUser(c.path), ::testing::ExitedWithCode(0), c.said);
    }
    ::chmod(folder.File("closed").c_str(), 0700);
}

} // namespace
} // namespace rubricon::directory::test

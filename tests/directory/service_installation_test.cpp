#include "directory_cli/service_installation.h"

#include "run_program.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

constexpr const char* kPackageDatabase = "/var/lib/rubricon-directory/directory.sqlite";
constexpr const char* kNoSuchUser = "rubricon-no-such-user";

TEST(ServiceInstallationTest, FindsTheDatabaseTheServiceIsToldToOpen)
{
    const struct {
        const char* name;
        const char* settings;
        const char* database;
    } cases[] {
        {"as shipped",
         "# comment\nLISTEN_ADDRESS=127.0.0.1:8631\nDATABASE=/var/lib/rubricon-directory/directory.sqlite\n",
         kPackageDatabase},
        {"another file, in double quotes", "DATABASE=\"/srv/elenco/voci.sqlite\"\n", "/srv/elenco/voci.sqlite"},
        {"PostgreSQL in single quotes", "DATABASE='postgresql://elenco@db.example/elenco'\n",
         "postgresql://elenco@db.example/elenco"},
        {"the last assignment wins", "DATABASE=/a.sqlite\nDATABASE=/b.sqlite\n", "/b.sqlite"},
        {"a commented assignment is not one", "#DATABASE=/a.sqlite\n", kPackageDatabase},
    };
    ScopedTempFolder folder {false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("rubricon-directory");
        std::ofstream(path) << c.settings;
        const auto found = FindServiceInstallation(path, kNoSuchUser, kPackageDatabase);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->database, c.database);
        EXPECT_EQ(found->user, kNoSuchUser);
    }
}

TEST(ServiceInstallationTest, TheUserAloneShowsAnInstallationAndNeitherShowsNone)
{
    ScopedTempFolder folder {false};
    const std::string missing = folder.File("rubricon-directory");
    const auto byUser = FindServiceInstallation(missing, "root", kPackageDatabase);
    ASSERT_TRUE(byUser);
    EXPECT_EQ(byUser->database, kPackageDatabase);
    EXPECT_FALSE(FindServiceInstallation(missing, kNoSuchUser, kPackageDatabase));
}

TEST(ServiceInstallationTest, TheCommandToTypeReadsBackAsTheArgumentsGiven)
{
    const ServiceInstallation service {"rubricon-directory", kPackageDatabase};
    EXPECT_EQ(CommandAsServiceUser(service, {"import", "voci.csv"}),
              "runuser -u rubricon-directory -- rubricon-directory import voci.csv --db "
              "/var/lib/rubricon-directory/directory.sqlite");
    EXPECT_EQ(CommandAsServiceUser(service, {"remove", "+39 06 1234567"}),
              "runuser -u rubricon-directory -- rubricon-directory remove '+39 06 1234567' --db "
              "/var/lib/rubricon-directory/directory.sqlite");
    EXPECT_EQ(
        CommandAsServiceUser({"rubricon-directory", "/srv/l'elenco.sqlite"}, {"import", "$HOME/voci.csv"}),
        "runuser -u rubricon-directory -- rubricon-directory import '$HOME/voci.csv' --db '/srv/l'\\''elenco.sqlite'");
}

// What /bin/sh makes of a command's arguments after the program's name: one per line.
std::string ArgumentsAsTheShellReadsThem(const std::string& command, const std::string& folder)
{
    const std::string program = "runuser -u rubricon-directory -- rubricon-directory";
    EXPECT_EQ(command.rfind(program, 0), 0u) << command;
    const rubricon::test::ProgramOutcome outcome =
        rubricon::test::RunProgram("/bin/sh", {"-c", "printf '%s\\n'" + command.substr(program.size())}, {}, folder);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
}

TEST(ServiceInstallationTest, ThePasswordOfTheDatabaseIsReadWhenTheCommandRunsNeverShown)
{
    const struct {
        const char* name;
        const char* database;
    } cases[] {
        {"in the address", "postgresql://elenco:s3gr3t0@db.example/elenco"},
        {"as a parameter", "postgres://elenco@db.example/elenco?sslmode=require&password=s3gr3t0"},
    };
    ScopedTempFolder folder {false};
    const std::string path = folder.File("rubricon directory");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path) << "DATABASE='" << c.database << "'\n";
        const auto found = FindServiceInstallation(path, kNoSuchUser, kPackageDatabase);
        ASSERT_TRUE(found);
        const std::string command = CommandAsServiceUser({"rubricon-directory", found->database, found->settingsFile},
                                                         {"remove", "06 1234567"});
        EXPECT_EQ(command.find("s3gr3t0"), std::string::npos) << command;
        EXPECT_EQ(ArgumentsAsTheShellReadsThem(command, folder.Path()),
                  "remove\n06 1234567\n--db\n" + std::string(c.database) + "\n");
    }
}

} // namespace
} // namespace rubricon::directory::test

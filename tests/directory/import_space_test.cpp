#include "directory/fill/csv_import.h"
#include "directory/fill/import_space.h"
#include "directory_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::FileExists;
using rubricon::test::ReadWholeFile;
using rubricon::test::ScopedTempFolder;
using rubricon::test::WriteWholeFile;

// A tmpfs of the test's own, so that the disk that is too small is a real one.
class SmallDisk {
public:
    SmallDisk(const std::string& path, const char* size) : m_path(path)
    {
        std::filesystem::create_directory(path);
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            m_mounted = true;
        } else {
            m_error = std::strerror(errno);
        }
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            umount2(m_path.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_error;
};

// About 360 KB of entries: a directory file and its log of more than the small disk holds.
std::string Entries()
{
    std::string csv = std::string(kCsvHeader) + "\n";
    for (int i = 0; i < 4000; ++i) {
        csv += "Rossi,Mario,Via dei Fori Imperiali,1,00184,Roma,RM,Lazio,06," + std::to_string(5000000 + i) + ",si\n";
    }
    return csv;
}

// A folder with two disks of its own inside: "small" (512 KB) and "roomy" (64 MB).
class ImportOnSmallDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!small.Mounted() || !roomy.Mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Error() << roomy.Error();
        }
    }

    const ScopedTempFolder folder {false};
    const SmallDisk small {folder.File("small"), "512k"};
    const SmallDisk roomy {folder.File("roomy"), "64m"};
};

TEST_F(ImportOnSmallDiskTest, AnImportThatWouldFillTheDiskIsRefusedBeforeItStarts)
{
    WriteWholeFile(folder.File("voci.csv"), Entries());

    struct Case {
        const char* name;
        std::string database;
        std::string temporary;
        // What the refusal names; empty when the import must go in.
        std::string named;
    };
    const Case cases[] = {
        {"the database on the small disk", folder.File("small/voci.sqlite"), folder.File("roomy"),
         "spazio libero insufficiente in " + folder.File("small") + ": l'importazione pu\xC3\xB2 occuparne fino a "},
        {"in a folder still to be made there", folder.File("small/dati/voci.sqlite"), folder.File("roomy"),
         "spazio libero insufficiente in " + folder.File("small") + ": "},
        {"SQLite's temporary files on the small disk", folder.File("roomy/voci.sqlite"), folder.File("small"),
         "spazio libero insufficiente in " + folder.File("small") +
             ", la cartella dei file temporanei di SQLite (un'altra si sceglie con SQLITE_TMPDIR): "},
        {"both on the roomy disk", folder.File("roomy/voci.sqlite"), folder.File("roomy"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rubricon::test::ProgramOutcome outcome = rubricon::test::RunProgram(
            RUBRICON_DIRECTORY_PROGRAM, {"import", folder.File("voci.csv"), "--db", c.database},
            {"SQLITE_TMPDIR=" + c.temporary}, folder.Path());
        if (c.named.empty()) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(outcome.out, "Importate 4000 voci nuove e 0 sostituite in " + c.database + ".\n");
            continue;
        }
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("; nessuna voce scritta"), std::string::npos) << outcome.err;
        EXPECT_FALSE(FileExists(c.database));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("small/dati"))) << "a refused import makes no folder";

    const rubricon::test::ProgramOutcome demo =
        rubricon::test::RunProgram(RUBRICON_DIRECTORY_PROGRAM, {"demo", "--db", folder.File("small/demo.sqlite")},
                                   {"SQLITE_TMPDIR=" + folder.File("roomy")}, folder.Path());
    EXPECT_EQ(demo.status, 1);
    const std::string refusal =
        "spazio libero insufficiente in " + folder.File("small") + ": la demo pu\xC3\xB2 occuparne";
    EXPECT_NE(demo.err.find(refusal), std::string::npos) << demo.err;
    EXPECT_EQ(rubricon::test::FolderEntries(folder.File("small")), std::vector<std::string> {});
}

// A CSV from a pipe has no size to check beforehand: the disk fills during the import, which
// must say so in words and keep nothing of it.
TEST_F(ImportOnSmallDiskTest, AnImportThatFillsTheDiskOnTheWaySaysSoAndKeepsNothing)
{
    const std::string existing = folder.File("small/voci.sqlite");
    WriteWholeFile(folder.File("one.csv"), std::string(kCsvHeader) +
                                               "\nBianchi,Laura,Via Garibaldi,15,40124,Bologna,BO,Emilia-Romagna,051,"
                                               "6543210,si\n");
    const rubricon::test::ProgramOutcome filled = rubricon::test::RunProgram(
        RUBRICON_DIRECTORY_PROGRAM, {"import", folder.File("one.csv"), "--db", existing}, {}, folder.Path());
    ASSERT_EQ(filled.status, 0) << filled.err;
    const std::string before = ReadWholeFile(existing);

    for (const std::string& database : {folder.File("small/nuovo.sqlite"), existing}) {
        SCOPED_TRACE(database);
        const std::string pipe = folder.File("voci.csv");
        std::filesystem::remove(pipe);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
        std::thread writer([&] {
            // The import may stop reading at its failure: the rest then meets EPIPE, not a signal.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            std::ofstream(pipe, std::ios::binary) << Entries();
        });
        const rubricon::test::ProgramOutcome outcome =
            rubricon::test::RunProgram(RUBRICON_DIRECTORY_PROGRAM, {"import", pipe, "--db", database},
                                       {"SQLITE_TMPDIR=" + folder.File("roomy")}, folder.Path());
        writer.join();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        // Where the disk filled: in the log's index (named with its folder) when there was no room
        // left to map it, else the database's folder or SQLite's temporary one.
        const bool named = outcome.err.find("disco pieno in " + folder.File("small") +
                                            ": servono 32 KB liberi per l'indice del registro, " + database +
                                            "-shm; nessuna voce importata") != std::string::npos;
        const bool either = outcome.err.find(
                                "disco pieno, nella cartella del database o in quella dei file "
                                "temporanei di SQLite; nessuna voce importata") != std::string::npos;
        EXPECT_TRUE(named || either) << outcome.err;
    }
    EXPECT_FALSE(FileExists(folder.File("small/nuovo.sqlite")));
    EXPECT_EQ(ReadWholeFile(existing), before);
}

// Even a service that only reads maps the log's index beside its file: on a
// full disk it says where room is missing and for what.
TEST_F(ImportOnSmallDiskTest, AServiceOnAFullDiskSaysWhereItsLogIndexNeedsRoom)
{
    const std::string database = folder.File("small/voci.sqlite");
    WriteWholeFile(folder.File("one.csv"), std::string(kCsvHeader) +
                                               "\nBianchi,Laura,Via Garibaldi,15,40124,Bologna,BO,Emilia-Romagna,051,"
                                               "6543210,si\n");
    ASSERT_EQ(rubricon::test::RunProgram(RUBRICON_DIRECTORY_PROGRAM,
                                         {"import", folder.File("one.csv"), "--db", database}, {}, folder.Path())
                  .status,
              0);
    // The rest of the disk taken by somebody else's file.
    {
        std::ofstream filler(folder.File("small/altro"), std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), block.size())) {
        }
    }
    const rubricon::test::ProgramOutcome outcome = rubricon::test::RunProgram(
        RUBRICON_DIRECTORY_PROGRAM, {"serve", "--listen", "127.0.0.1:0", "--db", database}, {}, folder.Path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("disco pieno in " + folder.File("small") +
                               ": servono 32 KB liberi per l'indice del "
                               "registro, " +
                               database + "-shm"),
              std::string::npos)
        << outcome.err;
}

TEST(ImportSpaceTest, SizesReadAsPeopleWriteThem)
{
    const struct {
        std::uintmax_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 MB"},
        {499'999, "0 MB"},
        {500'000, "1 MB"},
        {52'428'800, "52 MB"},
        {9'999'499'999, "9999 MB"},
        {12'345'678'901, "12,3 GB"},
        {41'960'000'000, "42,0 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    }
}

} // namespace
} // namespace rubricon::directory::test

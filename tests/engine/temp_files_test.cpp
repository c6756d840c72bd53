#include "engine/temp_files.h"

#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::ScopedTempFolder;
using test::WriteWholeFile;

// Sets or clears environment variables for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name);
            m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(TempFiles, PathsAreTheTemporaryFolderAndAFixedName)
{
    struct Case {
        const char* name;
        const char* temp;
        const char* tmpdir;
        std::string reply, update;
    };
    const Case cases[] = {
        {"TEMP as it is", "/var/tmp/x", "/ignored", "/var/tmp/x/rubricontemp.tmp", "/var/tmp/x/upd.tmp"},
        {"separator doubled", "/var/tmp/", nullptr, "/var/tmp//rubricontemp.tmp", "/var/tmp//upd.tmp"},
        {"TMPDIR when TEMP is unset", nullptr, "/scratch", "/scratch/rubricontemp.tmp", "/scratch/upd.tmp"},
        {"TMPDIR when TEMP is empty", "", "/scratch", "/scratch/rubricontemp.tmp", "/scratch/upd.tmp"},
        {"/tmp when neither is set", nullptr, nullptr, "/tmp/rubricontemp.tmp", "/tmp/upd.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment {{"TEMP", c.temp}, {"TMPDIR", c.tmpdir}};
        EXPECT_EQ(ReplyFilePath(), c.reply);
        EXPECT_EQ(UpdateFilePath(), c.update);
    }
}

TEST(TempFiles, DeleteOwnFileRemovesOnlyOurRegularFiles)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("ours"), "x");
    WriteWholeFile(folder.File("target"), "precious");
    ASSERT_EQ(::symlink(folder.File("target").c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.File("dir").c_str(), 0700), 0);

    DeleteOwnFile(folder.File("ours"));
    DeleteOwnFile(folder.File("link"));
    DeleteOwnFile(folder.File("dir"));
    DeleteOwnFile(folder.File("missing"));

    EXPECT_FALSE(FileExists(folder.File("ours")));
    EXPECT_TRUE(FileExists(folder.File("link")));
    EXPECT_EQ(ReadWholeFile(folder.File("target")), "precious");
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir")));
}

TEST(TempFiles, DeleteOwnFileLeavesAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("theirs"), "x");
    ASSERT_EQ(::chown(folder.File("theirs").c_str(), 65534, 65534), 0);
    DeleteOwnFile(folder.File("theirs"));
    EXPECT_TRUE(FileExists(folder.File("theirs")));
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileReplacement, CommitReplacesTheTargetWhole)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("target"), "old content that is longer");
    {
        FileReplacement file(folder.File("target"));
        file.Write("new", 3);
        EXPECT_EQ(ReadWholeFile(folder.File("target")), "old content that is longer");
        file.Commit();
    }
    EXPECT_EQ(ReadWholeFile(folder.File("target")), "new");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string> {"target"});
}

TEST(FileReplacement, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("target"), "old");
    {
        FileReplacement file(folder.File("target"));
        file.Write("partial", 7);
    }
    EXPECT_EQ(ReadWholeFile(folder.File("target")), "old");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string> {"target"});
}

TEST(FileReplacement, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("users-file"), "precious");
    ASSERT_EQ(::symlink(folder.File("users-file").c_str(), folder.File("target").c_str()), 0);
    FileReplacement file(folder.File("target"));
    file.Write("body", 4);
    file.Commit();
    EXPECT_EQ(ReadWholeFile(folder.File("users-file")), "precious");
    EXPECT_EQ(ReadWholeFile(folder.File("target")), "body");
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("target")));
}

TEST(FileReplacement, FailsOnAFolderAtTheTargetOrAMissingFolder)
{
    ScopedTempFolder folder;
    ASSERT_EQ(::mkdir(folder.File("target").c_str(), 0700), 0);
    {
        FileReplacement file(folder.File("target"));
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("target")));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string> {"target"});
    EXPECT_THROW(FileReplacement(folder.File("missing/target")), std::system_error);
}

} // namespace
} // namespace rubricon

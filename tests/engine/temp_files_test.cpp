/*
 * Checks where temporary files are placed, which folders and files count as the user's own, and
 * how files are replaced and leftovers cleared. The folder chosen depends on TEMP, XDG_RUNTIME_DIR
 * and TMPDIR, which belong to the whole process, so tests that change them do so through a guard
 * that restores them at the end of its scope. The tests plant files, links and folders in scratch
 * folders, run the code, and then check both what must be gone and what must be untouched. Cases
 * that need a file owned by another user run only as root.
 */
#include "engine/platform/temp_files.h"
#include "engine/platform/user_temp_folder.h"

#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon {
namespace {

using test::FileExists;
using test::FolderEntries;
using test::ReadWholeFile;
using test::ScopedTempFolder;
using test::WriteWholeFile;

// Sets or clears environment variables for one scope.
class ScopedEnvironment {
public:
    // A null value unsets the variable, while an empty string sets it to empty. The old value is
    // copied into a string before the change, because the pointer from getenv may stop being valid
    // once setenv or unsetenv runs.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name);
            m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    }
    // A variable that did not exist before is unset again, not left behind empty.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

private:
    // The name with its earlier value; nullopt stands for a variable that was not set, which is
    // different from one set to an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(TempFiles, PathsAreTheTemporaryFolderAndAFixedName)
{
    // A folder of the test's own stands for the shared /tmp.
    const ScopedTempFolder shared(false);
    // The user's folder carries the effective user id in its name, for example rubricon-1000 for
    // user 1000, so users sharing one folder get different paths.
    const std::string own = shared.Path() + "/rubricon-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        // Null leaves the variable unset and "" sets it to empty. Both must lead to the user's
        // folder under TMPDIR.
        const char* temp;
        const char* tmpdir;
        std::string reply, update;
    };
    // TEMP is used as written, with a slash and the file name added, which is why /var/tmp/ gives
    // a doubled separator. When TEMP has a value, TMPDIR is ignored and no folder for the user is
    // added to the path.
    const Case cases[] = {
        {"TEMP as it is", "/var/tmp/x", "/ignored", "/var/tmp/x/rubricontemp.tmp", "/var/tmp/x/upd.tmp"},
        {"separator doubled", "/var/tmp/", nullptr, "/var/tmp//rubricontemp.tmp", "/var/tmp//upd.tmp"},
        {"the user's folder in TMPDIR when TEMP is unset", nullptr, shared.Path().c_str(), own + "/rubricontemp.tmp",
         own + "/upd.tmp"},
        {"the user's folder in TMPDIR when TEMP is empty", "", shared.Path().c_str(), own + "/rubricontemp.tmp",
         own + "/upd.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // XDG_RUNTIME_DIR has to be cleared, since a usable runtime folder is preferred to TMPDIR
        // and would change the expected paths on a desktop session.
        ScopedEnvironment environment {{"TEMP", c.temp}, {"TMPDIR", c.tmpdir}, {"XDG_RUNTIME_DIR", nullptr}};
        EXPECT_EQ(ReplyFilePath(), c.reply);
        EXPECT_EQ(UpdateFilePath(), c.update);
    }
    // Nothing in this test creates the folder, so asking for the paths must have made it, and made
    // it private.
    EXPECT_TRUE(IsPrivateFolder(own));
}

TEST(UserTempFolder, TheRuntimeFolderWhenItIsTheUsers)
{
    const ScopedTempFolder runtime(false);
    const ScopedTempFolder tmpdir(false);
    {
        // Both variables name usable folders, so the result shows that the runtime folder wins.
        // Its subfolder is plain rubricon, without the user id that is added under TMPDIR.
        ScopedEnvironment environment {{"XDG_RUNTIME_DIR", runtime.Path().c_str()}, {"TMPDIR", tmpdir.Path().c_str()}};
        EXPECT_EQ(UserTempFolder(), runtime.Path() + "/rubricon");
        EXPECT_TRUE(IsPrivateFolder(runtime.Path() + "/rubricon"));
    }
    // A runtime folder that is missing, or a link, is not the user's folder: TMPDIR's rule applies.
    const std::string viaTmpdir = tmpdir.Path() + "/rubricon-" + std::to_string(::geteuid());
    // The link leads to the very folder accepted above, so it can be refused only for being a
    // link.
    ASSERT_EQ(::symlink(runtime.Path().c_str(), tmpdir.File("runtime-link").c_str()), 0);
    for (const std::string& runtimeValue : {runtime.File("missing"), tmpdir.File("runtime-link")}) {
        SCOPED_TRACE(runtimeValue);
        ScopedEnvironment environment {{"XDG_RUNTIME_DIR", runtimeValue.c_str()}, {"TMPDIR", tmpdir.Path().c_str()}};
        // The first round creates this folder and the second finds it there. An existing private
        // folder of the user's is used again, not replaced by a new one.
        EXPECT_EQ(UserTempFolder(), viaTmpdir);
    }
}

// Whatever stands at the user's path and is not a private folder of the
// user's is left alone; a fresh private folder beside it takes its place.
TEST(UserTempFolder, AnythingButAPrivateFolderOfTheUsersIsLeftAlone)
{
    struct Case {
        const char* name;
        // Receives the path where the user's folder would be, and a second path in the same
        // scratch folder for cases that need a link target.
        std::function<void(const std::string& path, const std::string& elsewhere)> plant;
        // True when the path itself must be returned, false when a new folder beside it is
        // expected.
        bool used;
        bool needsRoot = false;
    };
    // The mode given to mkdir is reduced by the umask, so the open folders get their exact mode
    // from a separate chmod. Mode 0740 shows that read permission for the group alone is enough to
    // refuse a folder.
    const Case cases[] = {
        {"nothing there: made private", [](const std::string&, const std::string&) {}, true},
        {"a private folder of the user's",
         [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); }, true},
        {"a folder open to others",
         [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 0777);
         },
         false},
        {"a folder open to the group for reading",
         [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 0740);
         },
         false},
        {"a link to a private folder",
         [](const std::string& path, const std::string& elsewhere) {
             ::mkdir(elsewhere.c_str(), 0700);
             ::symlink(elsewhere.c_str(), path.c_str());
         },
         false},
        {"a file", [](const std::string& path, const std::string&) { WriteWholeFile(path, "planted"); }, false},
        {"another user's private folder",
         [](const std::string& path, const std::string&) {
             ::mkdir(path.c_str(), 0700);
             ::chown(path.c_str(), 65534, 65534);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to user 65534 takes root, so without root the case is passed over and
        // the others still run.
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        const ScopedTempFolder shared(false);
        const std::string path = shared.Path() + "/rubricon-" + std::to_string(::geteuid());
        c.plant(path, shared.File("elsewhere"));
        // lstat describes a link itself, not what it points to. When nothing was planted the call
        // fails and the zeroed struct is not used, because that case ends before the comparison.
        struct stat before {};
        ::lstat(path.c_str(), &before);

        ScopedEnvironment environment {{"XDG_RUNTIME_DIR", nullptr}, {"TMPDIR", shared.Path().c_str()}};
        const std::string folder = UserTempFolder();
        EXPECT_TRUE(IsPrivateFolder(folder)) << folder;
        // Matters most when the path was refused: the replacement's name cannot be worked out from
        // the user id alone, yet a second call must give the same folder, or files written through
        // one path would be missed through the other.
        EXPECT_EQ(UserTempFolder(), folder) << "the same folder for the whole process";
        if (c.used) {
            EXPECT_EQ(folder, path);
            continue;
        }
        EXPECT_NE(folder, path);
        // The replacement is named after the refused path with a dash and a further part, such as
        // rubricon-1000-… for user 1000.
        EXPECT_TRUE(folder.starts_with(path + "-")) << folder;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode, mode and owner show that the entry was not deleted and made anew, nor
        // had its permissions or owner changed to make it acceptable.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

TEST(ProcessTempFolder, APrivateFolderInTempRemovedWithItsContent)
{
    const ScopedTempFolder temp;
    std::string path;
    {
        const ProcessTempFolder folder;
        // Copied out because the folder object ends with the inner scope, while the path is still
        // needed afterwards to see that the folder is gone.
        path = folder.Path();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(std::filesystem::path(path).parent_path(), temp.Path());
        EXPECT_TRUE(IsPrivateFolder(path));
        WriteWholeFile(ReplyFilePath(path), "reply");
        // Stands for a replacement that was never committed. The destructor has to remove the
        // folder with such files in it, not just an empty one.
        WriteWholeFile(ReplyFilePath(path) + ".Ab12Cd", "half-written");
        // Two at once never share a folder.
        const ProcessTempFolder other;
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

// What a killed run left goes when the next run starts, and only that: a
// live run's folder, links, other names and folders that are not private stay.
TEST(ProcessTempFolder, FoldersOfRunsThatAreGoneAreRemovedAtStart)
{
    // Holds what the planted links point to. If the clean-up followed a link instead of removing
    // the link itself, these files would disappear.
    const ScopedTempFolder outside(false);
    WriteWholeFile(outside.File("kept"), "not ours to delete");
    ASSERT_EQ(::mkdir(outside.File("folder").c_str(), 0700), 0);
    WriteWholeFile(outside.File("folder/kept"), "nor this");

    const ScopedTempFolder temp;
    // Sets the mode a second time with chmod, because the umask could have taken bits away from
    // the one given to mkdir, and the 0755 case depends on the exact mode.
    const auto makeFolder = [&](const std::string& name, mode_t mode) {
        const std::string path = temp.File(name);
        EXPECT_EQ(::mkdir(path.c_str(), mode), 0) << name;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << name;
        return path;
    };
    // A killed run's folder: its half-written page, a folder inside, links pointing out.
    const std::string abandoned = makeFolder("rubricon-lookup-Ab12Cd", 0700);
    WriteWholeFile(abandoned + "/rubricontemp.tmp.Xy34Zw", "half of a page");
    // A nested folder with a link inside makes the clean-up go down more than one level, meeting
    // links at both levels.
    ASSERT_EQ(::mkdir((abandoned + "/inner").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.File("kept").c_str(), (abandoned + "/inner/file-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("folder").c_str(), (abandoned + "/folder-link").c_str()), 0);
    const std::string alsoAbandoned = makeFolder("rubricon-lookup-000000", 0700);
    // These differ from a removable folder in one point each: 0755 is not private, "short" has
    // five characters after the prefix where six are expected, and "other-" is a different prefix.
    // The link that follows has a fitting name but is not a folder.
    makeFolder("rubricon-lookup-open00", 0755);
    makeFolder("rubricon-lookup-short", 0700);
    makeFolder("other-Ab12Cd", 0700);
    ASSERT_EQ(::symlink(outside.File("folder").c_str(), temp.File("rubricon-lookup-link00").c_str()), 0);

    // Each start clears abandoned folders. The second start happens while the first object is
    // alive, so it must recognise that folder as in use, although its name and mode fit those of
    // an abandoned one.
    const ProcessTempFolder alive;
    const ProcessTempFolder next;
    EXPECT_FALSE(FileExists(abandoned));
    EXPECT_FALSE(FileExists(alsoAbandoned));
    EXPECT_TRUE(FileExists(alive.Path())) << "a live run's folder is held";
    const std::string aliveName = std::filesystem::path(alive.Path()).filename();
    const std::string nextName = std::filesystem::path(next.Path()).filename();
    std::vector<std::string> expected {aliveName,
                                       nextName,
                                       "other-Ab12Cd",
                                       "rubricon-lookup-link00",
                                       "rubricon-lookup-open00",
                                       "rubricon-lookup-short"};
    // The two live folders have names that are not known in advance, so the expected list is
    // sorted before it is compared with the folder's entries.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(temp.Path()), expected);
    EXPECT_EQ(ReadWholeFile(outside.File("kept")), "not ours to delete");
    EXPECT_EQ(ReadWholeFile(outside.File("folder/kept")), "nor this");
}

TEST(ProcessTempFolder, NoneWhenTempNamesNoFolder)
{
    const ScopedTempFolder folder(false);
    WriteWholeFile(folder.File("file"), "x");
    // One path does not exist and the other is a plain file. In both cases construction must
    // succeed and leave an empty path, which callers have to check before using it.
    for (const std::string& temp : {folder.File("missing"), folder.File("file")}) {
        SCOPED_TRACE(temp);
        ScopedEnvironment environment {{"TEMP", temp.c_str()}};
        const ProcessTempFolder process;
        EXPECT_TRUE(process.Path().empty());
    }
}

// Sets a file's (or a link's own) modification time to minutes ago.
void MakeOld(const std::string& path, int minutes)
{
    // utimensat takes two times, access first and modification second. Both are set to the same
    // moment, so 10 minutes means 600 seconds before now.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= minutes * 60;
    times[1] = times[0];
    // Without AT_SYMLINK_NOFOLLOW the time of the link's target would change and the link itself
    // would stay fresh. A failing ASSERT here leaves only this helper; the calling test carries
    // on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(TempFiles, LeftoverReplacementsOfAKilledRunAreRemoved)
{
    const ScopedTempFolder folder;
    WriteWholeFile(folder.File("precious"), "precious");
    // Made old so that its age would not protect it if the clean-up followed the link to it.
    MakeOld(folder.File("precious"), 60);
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const std::string& path)> make;
        bool removed;
        bool needsRoot = false;
    };
    const auto file = [](const std::string& path) { WriteWholeFile(path, "x"); };
    // Only a regular file of the user's goes, named after one of the two temporary files plus a
    // dot and six letters or digits. The near misses change one thing at a time: five or seven
    // characters, a dash among them, another base name, or an entry that is a link, a folder or
    // another user's file.
    const Case cases[] = {
        {"reply file's replacement", "rubricontemp.tmp.Ab12Cd", file, true},
        {"update file's replacement", "upd.tmp.zZ09aB", file, true},
        {"the reply file itself", "rubricontemp.tmp", file, false},
        {"five letters", "rubricontemp.tmp.Ab12C", file, false},
        {"seven letters", "upd.tmp.Ab12Cde", file, false},
        {"not a letter or digit", "upd.tmp.Ab-2Cd", file, false},
        {"somebody else's name", "other.tmp.Ab12Cd", file, false},
        {"a link to an old file", "upd.tmp.LiNk01",
         [&](const std::string& path) { ::symlink(folder.File("precious").c_str(), path.c_str()); }, false},
        {"a folder", "upd.tmp.FoLd01", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, false},
        {"another user's file", "upd.tmp.ThEiRs",
         [](const std::string& path) {
             WriteWholeFile(path, "x");
             ::chown(path.c_str(), 65534, 65534);
         },
         false, true},
    };
    std::vector<const Case*> made;
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        c.make(folder.File(c.file));
        // Every planted entry is aged by 10 minutes, so those that stay are spared for their name,
        // kind or owner and not for being recent.
        MakeOld(folder.File(c.file), 10);
        // Remembers only the cases that were set up, so a case skipped for lack of root is not
        // checked later. The pointers stay valid because the array outlives the vector.
        made.push_back(&c);
    }
    // One being written by a copy that is still fetching.
    WriteWholeFile(folder.File("rubricontemp.tmp.FrEsH1"), "in progress");

    RemoveLeftoverReplacements(folder.Path());

    for (const Case* c : made) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(FileExists(folder.File(c->file)), !c->removed);
    }
    // Its name fits the pattern exactly, and only its recent time sets it apart from the removed
    // ones. Deleting it would break a replacement still being written.
    EXPECT_TRUE(FileExists(folder.File("rubricontemp.tmp.FrEsH1")));
    EXPECT_EQ(ReadWholeFile(folder.File("precious")), "precious");
}

TEST(TempFiles, DeleteOwnFileRemovesOnlyOurRegularFiles)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("ours"), "x");
    WriteWholeFile(folder.File("target"), "precious");
    ASSERT_EQ(::symlink(folder.File("target").c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.File("dir").c_str(), 0700), 0);

    DeleteOwnFile(folder.File("ours"));
    // Neither the link nor its target may go. A call on a link, a folder or a missing path does
    // nothing and must not throw.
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
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("theirs"), "x");
    ASSERT_EQ(::chown(folder.File("theirs").c_str(), 65534, 65534), 0);
    // Root has the permission to delete this file, so its survival shows that the owner is checked
    // explicitly and that the file system's refusal is not relied on.
    DeleteOwnFile(folder.File("theirs"));
    EXPECT_TRUE(FileExists(folder.File("theirs")));
}

TEST(FileReplacement, CommitReplacesTheTargetWhole)
{
    ScopedTempFolder folder;
    // Longer than the new content on purpose: overwriting in place without truncating would leave
    // "new" followed by the old tail.
    WriteWholeFile(folder.File("target"), "old content that is longer");
    {
        FileReplacement file(folder.File("target"));
        file.Write("new", 3);
        // Before Commit the written bytes are not visible at the target, so a reader sees the old
        // content or the new, not a mixture.
        EXPECT_EQ(ReadWholeFile(folder.File("target")), "old content that is longer");
        file.Commit();
    }
    EXPECT_EQ(ReadWholeFile(folder.File("target")), "new");
    // The target is the only entry left, so the file that held the new content does not remain
    // beside it after Commit.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string> {"target"});
}

TEST(FileReplacement, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    ScopedTempFolder folder;
    WriteWholeFile(folder.File("target"), "old");
    {
        FileReplacement file(folder.File("target"));
        // The scope ends without Commit, so the destructor has to discard what was written and
        // remove its working file.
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
    // Commit puts a regular file where the link stood. Writing through the link would have changed
    // users-file, which must keep its content.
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
        // The constructor accepts a target that is a folder; the failure comes at Commit. The
        // folder must survive, and the working file must be gone once the object is destroyed.
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("target")));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string> {"target"});
    // With the containing folder missing there is nowhere to create the working file, so the
    // constructor itself throws, before anything is written.
    EXPECT_THROW(FileReplacement(folder.File("missing/target")), std::system_error);
}

} // namespace
} // namespace rubricon

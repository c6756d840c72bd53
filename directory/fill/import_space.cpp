#include "directory/fill/import_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

// A file's bytes per byte of the CSV it came from: the entries, their sort keys and the word
// index under every place word (7.6 for the demo's entries).
constexpr std::uintmax_t kFileBytesPerCsvByte = 8;
// What an import takes at most, in tenths of the grown file, as measured with 250,000, one
// million and four million entries. Into an empty file every page goes through the log once,
// and the entries are staged and sorted in temporary files (0.8 to 1.6 grown files). Into a
// filled one the tables are rewritten beside the old ones and through the log (the two took
// up to 1.35 more files in the folder), and renumbering and compacting copy the whole file
// through temporary files more than once (2.5 to 3.75).
constexpr std::uintmax_t kLogTenthsWhenEmpty = 10;
constexpr std::uintmax_t kLogTenthsWhenFilled = 15;
constexpr std::uintmax_t kTemporaryTenthsWhenEmpty = 20;
constexpr std::uintmax_t kTemporaryTenthsWhenFilled = 40;

std::uintmax_t SizeOrZero(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The folder SQLite puts its temporary files in, chosen as SQLite chooses it on Unix.
std::string SqliteTemporaryFolder()
{
    std::vector<const char*> candidates {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp",
                                         "/tmp"};
    for (const char* folder : candidates) {
        struct stat status {};
        if (folder != nullptr && stat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
            access(folder, W_OK | X_OK) == 0) {
            return folder;
        }
    }
    return ".";
}

struct Room {
    dev_t device = 0;
    std::uintmax_t available = 0;
};

std::optional<Room> RoomIn(const std::string& folder)
{
    struct stat status {};
    struct statvfs space {};
    if (stat(folder.c_str(), &status) != 0 || statvfs(folder.c_str(), &space) != 0) {
        return std::nullopt;
    }
    return Room {status.st_dev, static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize};
}

} // namespace

std::optional<SpaceShortage> SqliteImportShortage(const std::string& databasePath, std::uintmax_t csvBytes)
{
    const fs::path database = fs::absolute(databasePath);
    const std::uintmax_t existing = SizeOrZero(database) + SizeOrZero(database.string() + "-wal");
    const std::uintmax_t grown = existing + kFileBytesPerCsvByte * csvBytes;
    const bool empty = existing == 0;
    const std::uintmax_t inFolder =
        grown - existing + (empty ? kLogTenthsWhenEmpty : kLogTenthsWhenFilled) * grown / 10;
    const std::uintmax_t inTemporary = (empty ? kTemporaryTenthsWhenEmpty : kTemporaryTenthsWhenFilled) * grown / 10;

    // A database in a folder still to be made goes where the nearest existing folder is.
    fs::path nearest = database.parent_path();
    while (!fs::exists(nearest) && nearest.has_relative_path()) {
        nearest = nearest.parent_path();
    }
    const std::string folder = nearest.string();
    const std::string temporary = SqliteTemporaryFolder();
    const std::optional<Room> folderRoom = RoomIn(folder);
    const std::optional<Room> temporaryRoom = RoomIn(temporary);
    // A folder that cannot be measured is left to the import itself, which fails whole.
    if (!folderRoom || !temporaryRoom) {
        return std::nullopt;
    }
    if (folderRoom->device == temporaryRoom->device) {
        if (inFolder + inTemporary > folderRoom->available) {
            return SpaceShortage {folder, false, inFolder + inTemporary, folderRoom->available};
        }
        return std::nullopt;
    }
    if (inFolder > folderRoom->available) {
        return SpaceShortage {folder, false, inFolder, folderRoom->available};
    }
    if (inTemporary > temporaryRoom->available) {
        return SpaceShortage {temporary, true, inTemporary, temporaryRoom->available};
    }
    return std::nullopt;
}

std::string SizeText(std::uintmax_t bytes)
{
    constexpr std::uintmax_t kMega = 1000 * 1000;
    constexpr std::uintmax_t kGiga = 1000 * kMega;
    if (bytes < 10 * kGiga) {
        return std::to_string((bytes + kMega / 2) / kMega) + " MB";
    }
    const std::uintmax_t tenths = (bytes + kGiga / 20) / (kGiga / 10);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " GB";
}

} // namespace rubricon::directory

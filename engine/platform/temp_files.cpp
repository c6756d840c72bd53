#include "engine/platform/temp_files.h"

#include "engine/platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace rubricon {

namespace {

constexpr std::string_view kReplyFileName = "rubricontemp.tmp";
constexpr std::string_view kUpdateFileName = "upd.tmp";
// mkstemp's six letters and digits after the target's name and a dot.
constexpr std::size_t kReplacementSuffix = 7;
// Longer than the longest exchange, after which nobody is writing the file any more.
constexpr auto kLeftoverAge = std::chrono::minutes(5);

bool IsReplacementName(std::string_view name)
{
    for (const std::string_view target : {kReplyFileName, kUpdateFileName}) {
        if (name.size() != target.size() + kReplacementSuffix || !name.starts_with(target) ||
            name[target.size()] != '.') {
            continue;
        }
        const std::string_view suffix = name.substr(target.size() + 1);
        return std::all_of(suffix.begin(), suffix.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    }
    return false;
}

} // namespace

std::string ReplyFilePath()
{
    return ReplyFilePath(TempDirectory());
}

std::string UpdateFilePath()
{
    return UpdateFilePath(TempDirectory());
}

std::string ReplyFilePath(const std::string& folder)
{
    return folder + "/" + std::string(kReplyFileName);
}

std::string UpdateFilePath(const std::string& folder)
{
    return folder + "/" + std::string(kUpdateFileName);
}

void DeleteOwnFile(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        ::unlink(path.c_str()); // Nobody acts on a failed delete: the next run tries again.
    }
}

void RemoveLeftoverReplacements(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const auto oldest = std::chrono::system_clock::now() - kLeftoverAge;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsReplacementName(entry->d_name)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (modified < oldest) {
            ::unlinkat(dirFd, entry->d_name, 0); // A failed delete is retried at the next start.
        }
    }
    ::closedir(dir);
}

namespace {

constexpr std::string_view kProcessFolderPrefix = "rubricon-lookup-";
// mkdtemp's six letters and digits.
constexpr std::size_t kProcessFolderSuffix = 6;
// Deeper than anything the program makes; a deeper tree is left, not recursed into for ever.
constexpr int kDeepestFolder = 8;
// The folder may gain a file from another thread while it is being emptied.
constexpr int kRemovalAttempts = 3;

bool IsProcessFolderName(std::string_view name)
{
    if (name.size() != kProcessFolderPrefix.size() + kProcessFolderSuffix || !name.starts_with(kProcessFolderPrefix)) {
        return false;
    }
    const std::string_view suffix = name.substr(kProcessFolderPrefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The folder name in parentFd, opened when it is a private folder of the
// current user reached without a link; else -1.
int OpenOwnFolder(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> EntryNames(int folderFd)
{
    std::vector<std::string> names;
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Deletes what the folder holds, by names relative to its descriptor, so
// that a link anywhere inside is removed itself and never followed.
void RemoveContents(int folderFd, int depth)
{
    for (const auto& name : EntryNames(folderFd)) {
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folderFd, name.c_str(), 0);
            continue;
        }
        if (depth >= kDeepestFolder) {
            continue;
        }
        const int childFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            continue;
        }
        RemoveContents(childFd, depth + 1);
        ::close(childFd);
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
}

// Empties and removes the folder name of parentFd, open as folderFd.
void RemoveFolderAt(int parentFd, const char* name, int folderFd)
{
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        RemoveContents(folderFd, 0);
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) {
            return;
        }
    }
}

int OpenFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

ProcessTempFolder::ProcessTempFolder()
{
    const std::string parent = TempDirectory();
    RemoveAbandonedProcessFolders(parent);
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        std::string pattern = parent + "/" + std::string(kProcessFolderPrefix) + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        // The lock tells other runs that this folder's process lives; it goes with the process, however it ends.
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        // Another run may have taken the fresh folder for abandoned before the lock: then it is gone, make another.
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            m_path = pattern;
            m_lockFd = fd;
            return;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        ::rmdir(pattern.c_str()); // Empty if still there; a failure leaves it to the next start.
    }
}

ProcessTempFolder::~ProcessTempFolder()
{
    if (!m_path.empty()) {
        RemoveProcessFolder(m_path);
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

void RemoveAbandonedProcessFolders(const std::string& folder)
{
    const int parentFd = OpenFolder(folder);
    if (parentFd < 0) {
        return;
    }
    for (const auto& name : EntryNames(parentFd)) {
        if (!IsProcessFolderName(name)) {
            continue;
        }
        const int fd = OpenOwnFolder(parentFd, name.c_str());
        if (fd < 0) {
            continue;
        }
        // A live run holds its folder's lock; a folder nobody holds belongs to a run that is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveFolderAt(parentFd, name.c_str(), fd);
        }
        ::close(fd);
    }
    ::close(parentFd);
}

void RemoveProcessFolder(const std::string& path)
{
    const std::filesystem::path folder(path);
    const int parentFd = OpenFolder(folder.parent_path().string());
    if (parentFd < 0) {
        return;
    }
    const std::string name = folder.filename().string();
    const int fd = OpenOwnFolder(parentFd, name.c_str());
    if (fd >= 0) {
        RemoveFolderAt(parentFd, name.c_str(), fd);
        ::close(fd);
    }
    ::close(parentFd);
}

namespace {

[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

FileReplacement::FileReplacement(const std::string& target) : m_target(target)
{
    // mkstemp creates with O_EXCL and mode 0600, so nothing can be waiting at the name.
    std::vector<char> name(target.begin(), target.end());
    const std::string suffix = ".XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        ThrowErrno("create temporary file");
    }
    m_temporary = name.data();
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
    }
}

void FileReplacement::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("write temporary file");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileReplacement::Commit()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.c_str());
        errno = error;
        ThrowErrno("replace file");
    }
}

} // namespace rubricon

/*
 * Names the reply and update files, deletes such files, sweeps up abandoned replacement files, and
 * writes a file so that its target changes in one step. FileReplacement creates a sibling of the
 * target in its constructor, Write fills it and Commit renames it over the target; without a
 * Commit the destructor removes it. RemoveLeftoverReplacements clears the siblings that a killed
 * process left behind, and knows them by the name the constructor gives, so the two must keep to
 * one name format.
 */
#include "engine/temp_files.h"

#include "engine/platform.h"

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
        // The length is compared first, so the index of the dot is in range. "upd.tmp.a1B2c3" has
        // 14 characters: 7 for the target, then the dot and six letters or digits.
        if (name.size() != target.size() + kReplacementSuffix || !name.starts_with(target) || name[target.size()] != '.')
            continue;
        const std::string_view suffix = name.substr(target.size() + 1);
        return std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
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
    // lstat describes a link itself, not what it points to, so S_ISREG turns a link away.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlink(path.c_str()); // Nobody acts on a failed delete: the next run tries again.
}

void RemoveLeftoverReplacements(const std::string& folder)
{
    // A link as the last part of the path makes the open fail. Later calls go through dirFd, so
    // they stay in this folder even if the path is renamed meanwhile.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    // fdopendir owns the descriptor only when it succeeds, after which closedir closes it; here it
    // must be closed by hand.
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const auto oldest = std::chrono::system_clock::now() - kLeftoverAge;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsReplacementName(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (modified < oldest)
            ::unlinkat(dirFd, entry->d_name, 0); // A failed delete is retried at the next start.
    }
    ::closedir(dir);
}

ProcessTempFolder::ProcessTempFolder()
{
    std::string pattern = TempDirectory() + "/rubricon-lookup-XXXXXX";
    // mkdtemp writes the real name over the X's in pattern. On failure m_path stays empty and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

ProcessTempFolder::~ProcessTempFolder()
{
    if (m_path.empty())
        return;
    // Made by mkdtemp with mode 0700: whatever is inside is this process's own.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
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
    if (m_fd < 0)
        ThrowErrno("create temporary file");
    m_temporary = name.data();
}

FileReplacement::~FileReplacement()
{
    // m_fd also marks an unfinished replacement: Commit sets it to -1, and then there is nothing
    // to close or remove.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
    }
}

void FileReplacement::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked: if 4 of 10 go out, data moves on by 4 and the
        // loop writes the other 6.
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("write temporary file");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileReplacement::Commit()
{
    const int fd = m_fd;
    // Cleared before the close, so that the destructor does not close the descriptor a second time
    // when Commit throws.
    m_fd = -1;
    // A delayed write error may show only at close, so the rename waits for its success and the
    // old target stays otherwise.
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        // unlink may change errno, which ThrowErrno reads, so the first error is kept and put
        // back.
        const int error = errno;
        ::unlink(m_temporary.c_str());
        errno = error;
        ThrowErrno("replace file");
    }
}

} // namespace rubricon

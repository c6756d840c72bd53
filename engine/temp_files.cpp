#include "engine/temp_files.h"

#include "engine/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace rubricon {

std::string ReplyFilePath()
{
    return TempDirectory() + "/rubricontemp.tmp";
}

std::string UpdateFilePath()
{
    return TempDirectory() + "/upd.tmp";
}

void DeleteOwnFile(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlink(path.c_str()); // Nobody acts on a failed delete: the next run tries again.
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
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.c_str());
        errno = error;
        ThrowErrno("replace file");
    }
}

} // namespace rubricon

#include "directory/store/import_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace rubricon::directory {

namespace {

std::string MarkPath(const std::string& databasePath)
{
    return databasePath + "-import";
}

} // namespace

ImportMark::ImportMark(const std::string& databasePath) : m_path(MarkPath(databasePath))
{
    // Only a message depends on the mark: a folder that refuses it takes the import all the same.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ImportMark::~ImportMark()
{
    if (m_fd >= 0) {
        ::unlink(m_path.c_str());
        ::close(m_fd);
    }
}

bool ImportMark::Held(const std::string& databasePath)
{
    const int fd = ::open(MarkPath(databasePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace rubricon::directory

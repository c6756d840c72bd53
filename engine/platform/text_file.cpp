#include "engine/platform/text_file.h"

#include "engine/platform/platform.h"
#include "engine/text/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon {

namespace {

constexpr int kNotOpen = 103;

// ENOENT does not tell a missing file from a missing folder; the messages do.
int OpenFailureCode(const std::string& path, int errnoValue)
{
    if (errnoValue == ENOENT) {
        const auto parent = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ignored)) {
            return 3;
        }
    }
    // A symbolic link at the path is somebody else's business: no file of ours is there.
    if (errnoValue == ELOOP) {
        return 2;
    }
    return IoErrorCode(errnoValue);
}

// Appends the bytes of [p, end) without any CR or LF; memchr keeps this near memory speed.
void AppendWithoutLineEnds(std::string& text, const char* p, const char* const end)
{
    while (p < end) {
        const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const lineEnd = lf != nullptr ? lf : end;
        // Usually the line's only CR is its last byte; a lone CR anywhere goes as well.
        for (const char* cr;
             (cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lineEnd - p)))) != nullptr;) {
            text.append(p, cr);
            p = cr + 1;
        }
        text.append(p, lineEnd);
        if (lf == nullptr) {
            return;
        }
        p = lf + 1;
    }
}

// Makes a large text's memory ready in one go, before the lines are joined
// into it: huge pages where the system gives them, so that its first touch is
// one fault per 2 MiB rather than per 4 KiB, and all of it mapped up front
// rather than a fault at a time. Only hints, ignored where unsupported.
void PrepareLargeText(std::string& text)
{
    constexpr std::uintptr_t kHugePage = 2 << 20;
    if (text.capacity() < kHugePage) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const auto end = begin + text.capacity();
    const std::uintptr_t firstHuge = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t lastHuge = end & ~(kHugePage - 1);
    if (firstHuge < lastHuge) {
        ::madvise(reinterpret_cast<void*>(firstHuge), lastHuge - firstHuge, MADV_HUGEPAGE);
    }
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t firstPage = begin & ~(pageSize - 1);
    ::madvise(reinterpret_cast<void*>(firstPage), end - firstPage, MADV_POPULATE_WRITE);
}

} // namespace

TextFile::~TextFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void TextFile::Open(const std::string& path)
{
    if (m_fd >= 0) {
        Close();
    }
    // O_NONBLOCK so that a FIFO put at the path cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw IoError(OpenFailureCode(path, errno));
    }

    struct stat info {};
    int code = 0;
    if (::fstat(fd, &info) != 0) {
        code = IoErrorCode(errno);
    } else if (!S_ISREG(info.st_mode)) {
        code = 5;
    } else if (info.st_uid != ::geteuid()) {
        code = 2;
    } else if (::fcntl(fd, F_SETFL, 0) != 0) {
        code = IoErrorCode(errno);
    }
    if (code != 0) {
        ::close(fd);
        throw IoError(code);
    }
    m_fd = fd;
}

std::string TextFile::ReadJoinedLines()
{
    if (m_fd < 0) {
        throw IoError(kNotOpen);
    }

    constexpr std::size_t kLargestPiece = 1 << 20;
    constexpr std::size_t kSmallestPiece = 4096;
    std::string text;
    std::size_t pieceSize = kLargestPiece;
    struct stat info {};
    if (::fstat(m_fd, &info) == 0 && info.st_size > 0) {
        const auto fileSize = static_cast<std::size_t>(info.st_size);
        text.reserve(fileSize);
        PrepareLargeText(text);
        // One read for a small file (the byte past its size finds the end at
        // once); a buffer never written first, since zeroing a megabyte costs
        // more than reading a small page.
        pieceSize = std::clamp(fileSize + 1, kSmallestPiece, kLargestPiece);
    }

    const auto buffer = std::make_unique_for_overwrite<char[]>(pieceSize);
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer.get(), pieceSize);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError(IoErrorCode(errno));
        }
        if (got == 0) {
            return text;
        }

        const auto size = static_cast<std::size_t>(got);
        const char* const endOfText = static_cast<const char*>(std::memchr(buffer.get(), '\x1A', size));
        AppendWithoutLineEnds(text, buffer.get(), endOfText != nullptr ? endOfText : buffer.get() + size);
        if (endOfText != nullptr) {
            return text;
        }
    }
}

void TextFile::Close()
{
    if (m_fd < 0) {
        throw IoError(kNotOpen);
    }
    const int fd = m_fd;
    m_fd = -1;
    // A failed close of a file only read loses nothing.
    ::close(fd);
}

} // namespace rubricon

#include "engine/platform/platform.h"

#include "engine/platform/user_temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rubricon {

std::string TempDirectory()
{
    const char* temp = std::getenv("TEMP");
    if (temp != nullptr && *temp != '\0') {
        return temp;
    }
    return UserTempFolder();
}

std::string OwnExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string RunningImagePath()
{
    // Opening the link reaches the inode that runs, not the path it had.
    return "/proc/self/exe";
}

int IoErrorCode(int errnoValue)
{
    // The codes are those of the program's message table, which names the
    // failures by the numbers users of the program have always seen.
    switch (errnoValue) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case ENOSPC: return 101;
    default: return errnoValue;
    }
}

std::string UserDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home && *home ? home : ".") / ".local" / "share").string();
}

} // namespace rubricon

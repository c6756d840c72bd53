#include "engine/platform/user_temp_folder.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace rubricon {

namespace {

std::string NonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsUsersFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::string PreferredFolder()
{
    const std::string runtime = NonEmptyVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsUsersFolder(runtime)) {
        return runtime + "/rubricon";
    }
    std::string base = NonEmptyVariable("TMPDIR");
    if (base.empty()) {
        base = "/tmp";
    }
    return base + "/rubricon-" + std::to_string(::geteuid());
}

// The folder made when the preferred one was taken; it goes at exit once empty.
class Replacement {
public:
    ~Replacement()
    {
        if (!m_made.empty()) {
            ::rmdir(m_made.c_str()); // Fails, as it should, while anything is left in it.
        }
    }

    std::string For(const std::string& preferred)
    {
        const std::lock_guard lock(m_mutex);
        if (m_preferred == preferred && !m_made.empty()) {
            return m_made;
        }
        std::string pattern = preferred + "-XXXXXX";
        // Nowhere to go: the preferred path is used and every write there fails, as with a wrong TEMP.
        if (::mkdtemp(pattern.data()) == nullptr) {
            return preferred;
        }
        if (!m_made.empty()) {
            ::rmdir(m_made.c_str());
        }
        m_preferred = preferred;
        m_made = pattern;
        return m_made;
    }

private:
    std::mutex m_mutex;
    std::string m_preferred;
    std::string m_made;
};

} // namespace

bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::string UserTempFolder()
{
    const std::string preferred = PreferredFolder();
    // An existing entry is judged below like one made now.
    ::mkdir(preferred.c_str(), 0700);
    if (IsPrivateFolder(preferred)) {
        return preferred;
    }
    static Replacement replacement;
    return replacement.For(preferred);
}

} // namespace rubricon

/*
 * Gives a test a private folder under the system's temporary directory, with helpers to read,
 * write and list files. With asTemp the constructor saves TEMP and points it at the folder, and
 * the destructor puts the old value back. TEMP belongs to the whole process, so such scopes must
 * nest.
 */
#include "scoped_temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace rubricon::test {

ScopedTempFolder::ScopedTempFolder(bool asTemp) : m_asTemp(asTemp)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rubricon-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
    if (m_asTemp) {
        if (const char* previous = std::getenv("TEMP")) {
            m_previousTemp = previous;
        }
        ::setenv("TEMP", m_path.c_str(), 1);
    }
}

ScopedTempFolder::~ScopedTempFolder()
{
    if (m_asTemp) {
        // An empty optional means TEMP was not set, which differs from set but empty.
        if (m_previousTemp) {
            ::setenv("TEMP", m_previousTemp->c_str(), 1);
        } else {
            ::unsetenv("TEMP");
        }
    }
    // Taking an error code keeps remove_all from throwing out of the destructor on a failed
    // removal.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string& path)
{
    // A missing file reads as an empty string; FileExists tells the two apart.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    // lstat doesn't follow links, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace rubricon::test

/*
 * Gives a test a uniquely named folder, points the process's TEMP at it and undoes both on
 * destruction; free functions read, write and probe files by path. TEMP is shared by the whole
 * process, so objects whose lifetimes overlap must go in reverse order of creation.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace rubricon::test {

TempFolder::TempFolder()
{
    const auto base = std::filesystem::temp_directory_path() / "rubricon-test-XXXXXX";
    std::string pattern = base.string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating
    // null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot create a test folder");
    m_path = name.data();

    if (const char* old = std::getenv("TEMP")) {
        m_hadTemp = true;
        m_oldTemp = old;
    }
    ::setenv("TEMP", m_path.c_str(), 1);
}

TempFolder::~TempFolder()
{
    if (m_hadTemp)
        ::setenv("TEMP", m_oldTemp.c_str(), 1);
    else
        ::unsetenv("TEMP");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path)
{
    // The link itself is looked at, so a dangling symbolic link counts as existing.
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

} // namespace rubricon::test

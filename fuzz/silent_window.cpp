/*
 * Turns the bytes of an input into a file for code that wants a path, reusing one path per
 * process.
 */
#include "silent_window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace rubricon::fuzz {

std::string WriteInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "rubricon-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a folder");
        return pattern;
    }();
    const std::string path = folder + "/input";
    // The unnamed stream closes at the end of this statement, before the path is returned; trunc
    // drops the tail of a longer earlier input.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace rubricon::fuzz

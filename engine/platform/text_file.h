#pragma once

#include <string>

namespace rubricon {

// A text file read in three steps: Open, ReadJoinedLines, Close. Each step
// throws IoError. Only regular files of the current user are opened, and a
// symbolic link is never followed: the files read live in a shared folder
// under fixed names, where anybody could have put something in their place.
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    void Open(const std::string& path);

    // The whole file with every CR and LF removed, up to a Ctrl-Z.
    std::string ReadJoinedLines();

    // Throws IoError 103 when no file is open.
    void Close();

private:
    int m_fd = -1;
};

} // namespace rubricon

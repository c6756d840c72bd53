#pragma once

#include <cstddef>
#include <string>

namespace rubricon {

// The two temporary files, built afresh from the temporary folder each time.
std::string ReplyFilePath();
std::string UpdateFilePath();

// Deletes the file at path when it is a regular file of the current user;
// a link, a folder or somebody else's file is left alone. Never fails.
void DeleteOwnFile(const std::string& path);

// Writes a file beside its target and moves it into place only on Commit, so
// a failed write never leaves a half-written or truncated file at the
// target, and a symbolic link at the target is replaced, never followed.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& target);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    void Write(const char* data, std::size_t size);
    void Commit();

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
};

} // namespace rubricon

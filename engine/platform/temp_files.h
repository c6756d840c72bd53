#pragma once

#include <cstddef>
#include <string>

namespace rubricon {

// The two temporary files, built afresh from the temporary folder each time.
std::string ReplyFilePath();
std::string UpdateFilePath();
// The same names in the given folder.
std::string ReplyFilePath(const std::string& folder);
std::string UpdateFilePath(const std::string& folder);

// Deletes what a killed run left in folder: the half-written replacements
// of the two files ("rubricontemp.tmp.XXXXXX", "upd.tmp.XXXXXX") that are
// regular files of the current user and untouched for longer than any
// exchange lasts, so a copy still fetching keeps its own. Never fails.
void RemoveLeftoverReplacements(const std::string& folder);

// A folder of this process's own, made under the temporary folder and
// removed with everything in it when the object goes, so that copies of a
// program running at once never touch each other's files. The process holds
// a lock on it while it lives; making one first removes the folders that
// killed runs left (RemoveAbandonedProcessFolders). Path() is empty when the
// folder could not be made.
class ProcessTempFolder {
public:
    ProcessTempFolder();
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;
    ~ProcessTempFolder();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_lockFd = -1;
};

// Removes from folder the process folders whose process is gone: private
// folders of the current user, named as ProcessTempFolder names them, that
// no live process holds locked. Links are never followed. Never fails.
void RemoveAbandonedProcessFolders(const std::string& folder);

// Removes a process folder (a private folder of the current user) with
// everything in it, never following a link; anything else at path is left
// alone. Safe while another thread of the process still uses the folder.
void RemoveProcessFolder(const std::string& path);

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

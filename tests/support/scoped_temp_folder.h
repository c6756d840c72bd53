#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rubricon::test {

// A fresh folder, removed with everything in it at the end of the scope.
// When asTemp is set, TEMP names it for the scope's lifetime (and is
// restored afterwards), so the engine's temporary files land there.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(bool asTemp = true);
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    ~ScopedTempFolder();

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    bool m_asTemp;
    std::optional<std::string> m_previousTemp;
};

// Whole-file helpers for tests: bytes as they are.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

} // namespace rubricon::test

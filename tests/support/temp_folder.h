#pragma once

#include <string>

namespace rubricon::test {

// A fresh folder that TEMP names for the object's lifetime, so the reply
// and update files of one test never meet another's; removed at the end
// with whatever is left in it, and TEMP is put back as it was.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_hadTemp = false;
    std::string m_oldTemp;
};

// The whole content of a file, or the empty text when it cannot be read.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

} // namespace rubricon::test

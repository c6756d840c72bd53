#include "engine/lookup_engine.h"

#include "engine/temp_files.h"
#include "engine/text_file.h"

namespace rubricon {

namespace {

constexpr const char* kNewVersionMessage =
    "E' disponibile per il download una nuova versione di Rubricon.\r\n"
    "Per assicurare un corretto funzionamento dell'applicazione si consiglia di aggiornare.";
constexpr const char* kNoUpdateMessage = "Non sono disponibili aggiornamenti.";

// Whatever happens once the fetch is over, no update file is left behind.
class DeleteWhenDone {
public:
    explicit DeleteWhenDone(std::string path) : m_path(std::move(path)) {}
    DeleteWhenDone(const DeleteWhenDone&) = delete;
    DeleteWhenDone& operator=(const DeleteWhenDone&) = delete;
    ~DeleteWhenDone() { DeleteOwnFile(m_path); }

private:
    std::string m_path;
};

std::string ReadPublishedVersion(const std::string& path)
{
    TextFile file;
    file.Open(path);
    std::string text;
    try {
        text = file.ReadJoinedLines();
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
    return text;
}

} // namespace

void LookupEngine::CheckForUpdates(bool manual)
{
    if (m_state.UpdateChecked && !manual) {
        return;
    }
    // Set before the fetch, so the fetch does not start a check of its own
    // and a failed check is not repeated by the next search.
    m_state.UpdateChecked = true;

    FetchPage(ServiceAddress(m_hosts.directory) + "/lastver.txt", UpdateFile());

    const DeleteWhenDone cleanUp(UpdateFile());
    // A failed fetch leaves no file, so the open reports "File not found".
    const std::string published = ReadPublishedVersion(UpdateFile());
    const std::string own = OwnVersion();

    // Versions are not ordered: any published text but ours is news.
    if (!published.empty() && published != own) {
        m_window.ShowInformation(kNewVersionMessage);
        m_window.OpenAddress(ServiceAddress(m_hosts.directory) + "/downloads.php");
    } else if (manual) {
        m_window.ShowInformation(kNoUpdateMessage);
    }
}

} // namespace rubricon

#include "engine/lookup/lookup_engine.h"

#include "engine/http/http_get.h"
#include "engine/lookup/search_requests.h"
#include "engine/pages/directory_reply_reader.h"
#include "engine/pages/reply_file.h"
#include "engine/platform/temp_files.h"
#include "engine/platform/text_file.h"
#include "engine/text/errors.h"
#include "engine/text/text_rules.h"
#include "engine/version/version_reader.h"

#include <exception>
#include <optional>
#include <system_error>
#include <utility>

namespace rubricon {

namespace {

constexpr const char* kNoPhoneNumber = "Numero di telefono non specificato";
constexpr const char* kNoSurname = "Il campo Cognome non pu\xF2 essere vuoto";
constexpr const char* kNoPlace = "Il campo Localit\xE0 non pu\xF2 essere vuoto";
// The misspelling is the message users have always seen.
constexpr const char* kNoStreet = "Il campo Inditizzo non pu\xF2 essere vuoto";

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

LookupEngine::LookupEngine(WindowPort& window, Hosts hosts, std::string tempFolder)
    : m_window(window), m_hosts(std::move(hosts)), m_tempFolder(std::move(tempFolder))
{
}

std::string LookupEngine::ReplyFile() const
{
    return ReplyFilePath(m_tempFolder);
}

std::string LookupEngine::UpdateFile() const
{
    return UpdateFilePath(m_tempFolder);
}

void LookupEngine::StartUp()
{
    m_state.UpdateChecked = false;
    DeleteOwnFile(ReplyFile());
    // A run killed in the middle of a fetch leaves its half-written file beside the reply file.
    RemoveLeftoverReplacements(m_tempFolder);
    m_window.SetStatusPanel(kStatusReady);
}

void LookupEngine::ShutDown()
{
    DeleteOwnFile(ReplyFile());
}

// The checks look at the values as typed: only blanks or only apostrophes count as filled.
ReversePage LookupEngine::ReverseLookup(const std::string& prefix, const std::string& number)
{
    m_state.RequestURL = ReverseLookupUrl(m_hosts.reverse, prefix, number);
    if (number.empty() || prefix.empty()) {
        throw Error(kNoPhoneNumber);
    }

    // The reader reports a failed fetch: it finds no reply file.
    FetchPage(m_state.RequestURL, ReplyFile());
    ReversePage read = ReadReversePage(TakeReplyFile(ReplyFile()), ServiceAddress(m_hosts.reverse) + "/it/italy/");
    // The number as typed, untrimmed, not the values sent in the request.
    read.contact.phone = prefix + number;

    m_state.ContactName = read.contact.name;
    m_state.ContactAddress = read.contact.address;
    m_state.ContactCAP = read.contact.cap;
    m_state.ContactTown = read.contact.town;
    m_state.ContactPhone = read.contact.phone;
    return read;
}

DirectoryList LookupEngine::NameSearch(const std::string& surname, const std::string& name, const std::string& place)
{
    if (surname.empty()) {
        throw Error(kNoSurname);
    }
    if (place.empty()) {
        throw Error(kNoPlace);
    }
    m_state.RequestURL = NameSearchUrl(m_hosts.directory, surname, name, place);

    FetchPage(m_state.RequestURL, ReplyFile());
    return ReadReplyList();
}

DirectoryList LookupEngine::AddressSearch(const std::string& street, const std::string& houseNumberText,
                                          const std::string& place)
{
    // The house number is converted before any field is checked.
    const std::int32_t houseNumber = TextToInt(houseNumberText);
    if (street.empty()) {
        throw Error(kNoStreet);
    }
    if (place.empty()) {
        throw Error(kNoPlace);
    }
    m_state.RequestURL = AddressSearchUrl(m_hosts.directory, place, street, houseNumber);

    FetchPage(m_state.RequestURL, ReplyFile());
    return ReadReplyList();
}

DirectoryList LookupEngine::ReadReplyList()
{
    m_window.SetStatusPanel(kStatusSearching);

    DirectoryList list;
    try {
        DirectoryReply read = ReadDirectoryReply(TakeReplyFile(ReplyFile()));
        list.text = std::move(read.listText);
        // The reserved words are shown in the list before they are reported.
        if (read.failure) {
            list.failure = read.nothingFound ? std::make_exception_ptr(NotListed(*read.failure))
                                             : std::make_exception_ptr(Error(*read.failure));
        }
    } catch (...) {
        // The list stays empty: whatever it held answered an earlier search.
        list.failure = std::current_exception();
    }
    return list;
}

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

void LookupEngine::StoreProxy(const std::string& hostText, const std::string& portText)
{
    // The host is kept even when the port is then refused.
    m_state.ProxyHost = TextTrim(hostText);
    std::int32_t port = 0;
    try {
        port = TextToInt(TextTrim(portText));
    } catch (const Error&) {
        throw Error("Porta del proxy non valida!");
    }
    m_state.ProxyPort = port;
}

bool LookupEngine::FetchPage(const std::string& url, const std::string& path)
{
    // Outside the catch-all below: an error of the check ends the caller's operation.
    if (!m_state.UpdateChecked) {
        CheckForUpdates(false);
    }

    m_window.SetStatusPanel(kStatusSearching);
    const std::string trimmedUrl = TextTrim(url);
    const std::string target = TextTrim(path);

    std::optional<http::ProxyAddress> proxy;
    if (!m_state.ProxyHost.empty() && m_state.ProxyPort > 0) {
        proxy = http::ProxyAddress {m_state.ProxyHost, m_state.ProxyPort};
    }

    // Set here, after the update check's own fetch, so it tells of this one.
    m_lastFetchFailure.reset();
    m_window.RunBlocking([&] {
        // Every failure of the exchange or the write is the result false; the
        // reader that follows reports the missing file, and the cause is kept.
        try {
            // The body goes to a new file that replaces the target only once
            // the whole reply has arrived, so a failure leaves the old file.
            FileReplacement file(target);
            http::Get(trimmedUrl, proxy, [&file](const char* data, std::size_t size) { file.Write(data, size); });
            file.Commit();
        } catch (const http::FetchError& error) {
            m_lastFetchFailure = error.Failure();
        } catch (const std::system_error& error) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::fileWrite, 0, error.code().message()};
        } catch (const std::exception& error) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::other, 0, error.what()};
        } catch (...) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::other, 0, "unknown failure"};
        }
    });
    if (m_lastFetchFailure) {
        m_lastFetchFailure->url = trimmedUrl;
    }
    return !m_lastFetchFailure;
}

} // namespace rubricon

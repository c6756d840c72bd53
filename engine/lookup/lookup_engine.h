#pragma once

#include "engine/http/fetch_failure.h"
#include "engine/lookup/directory_list.h"
#include "engine/lookup/hosts.h"
#include "engine/lookup/lookup_state.h"
#include "engine/lookup/window_port.h"
#include "engine/pages/reverse_page_reader.h"

#include <optional>
#include <string>

namespace rubricon {

// The lookup engine: what Rubricon can do, around the process's one
// LookupState. Each operation is called from one thread at a time and
// returns when it has ended, reporting failure by throwing Error; its network
// exchange runs wherever the WindowPort's RunBlocking runs it, and touches no
// window there. Texts are Windows-1252.
class LookupEngine {
public:
    // The reply and update files go into tempFolder.
    LookupEngine(WindowPort& window, Hosts hosts, std::string tempFolder);

    // When the program starts: a fresh update check is due and what an
    // earlier run left in the temporary folder goes; the status is ready.
    void StartUp();
    // When the program ends: the reply file goes.
    void ShutDown();

    // Who is listed under the telephone number prefix and number; the
    // phone is the two as typed. A page with neither marker gives an empty
    // contact with hadResult false.
    ReversePage ReverseLookup(const std::string& prefix, const std::string& number);

    // The directory's list of the people with this surname (and name, which
    // may be empty) in place.
    DirectoryList NameSearch(const std::string& surname, const std::string& name, const std::string& place);

    // The directory's list of the people at this house number in street of
    // place; the house number is converted as typed before any check.
    DirectoryList AddressSearch(const std::string& street, const std::string& houseNumberText,
                                const std::string& place);

    // Compares the published version with this program's own and tells of
    // a new one; manual (the user asked) also says when there is nothing new
    // and runs every time, while the automatic check runs once per process.
    void CheckForUpdates(bool manual);

    // Stores the proxy as the proxy editor does: the host first, then the
    // port; throws "Porta del proxy non valida!" when the port is no integer.
    void StoreProxy(const std::string& hostText, const std::string& portText);

    // Fetches url into the file at path as every search does; false on any
    // failure of the exchange or the write. The automatic update check runs
    // before the first fetch.
    bool FetchPage(const std::string& url, const std::string& path);

    // Why the latest fetch failed, or nothing when it succeeded.
    const std::optional<FetchFailure>& LastFetchFailure() const { return m_lastFetchFailure; }

    LookupState& State() { return m_state; }
    const LookupState& State() const { return m_state; }
    const Hosts& HostSettings() const { return m_hosts; }

private:
    std::string ReplyFile() const;
    std::string UpdateFile() const;
    DirectoryList ReadReplyList();

    WindowPort& m_window;
    Hosts m_hosts;
    LookupState m_state;
    std::string m_tempFolder;
    std::optional<FetchFailure> m_lastFetchFailure;
};

} // namespace rubricon

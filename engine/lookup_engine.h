#pragma once

#include "engine/fetch_failure.h"
#include "engine/hosts.h"
#include "engine/lookup_state.h"
#include "engine/platform.h"
#include "engine/window_port.h"

#include <optional>
#include <string>

namespace rubricon {

// The lookup engine: the searches, the page fetcher, the two readers and the
// update check, around the process's one LookupState. Every operation runs
// on the caller's thread and reports failure by throwing Error.
class LookupEngine {
public:
    // The reply and update files go into tempFolder, which every copy of the
    // windowed program shares; a program may give a folder of its own.
    explicit LookupEngine(WindowPort& window, Hosts hosts = Hosts::FromEnvironment(),
                          std::string tempFolder = TempDirectory());

    LookupState& State() { return m_state; }
    const LookupState& State() const { return m_state; }
    const Hosts& HostSettings() const { return m_hosts; }

    // Why the latest fetch failed, or nothing when it succeeded.
    const std::optional<FetchFailure>& LastFetchFailure() const { return m_lastFetchFailure; }

    // Whether the latest reverse-lookup page read held the name or the address
    // marker: a page with neither is no contact, though it shows as an empty card.
    bool LastPageHadAResult() const { return m_lastPageHadAResult; }

    // The three searches, from the typed fields to the card or the list.
    void CercaNominativoClick();
    void CercaNumClick();
    void CercaLocClick();

    // The update check on demand.
    void btnUpdateClick();

    // What the main window's creation and destruction do to the engine's state.
    void FormCreate();
    void FormDestroy();

    // Stores the proxy as the proxy editor does: the host first, then the
    // port; throws "Porta del proxy non valida!" when the port is no integer.
    void StoreProxy(const std::string& hostText, const std::string& portText);

    // Fetches url into the file at path; false on any failure of the exchange
    // or the write. Runs the automatic update check before the first fetch.
    bool ScaricaPagina(const std::string& url, const std::string& path);

    void AutoUpdate(bool manual);

    // The reply file read into the card or the list, then deleted.
    void ParseHTML(const std::string& path);
    void ParseHTML2(const std::string& path);

private:
    std::string ReplyFile() const;
    std::string UpdateFile() const;

    WindowPort& m_window;
    Hosts m_hosts;
    LookupState m_state;
    std::string m_tempFolder;
    std::optional<FetchFailure> m_lastFetchFailure;
    bool m_lastPageHadAResult = false;
};

// The file version carried by the executable at path, as "a.b.c.d", or
// empty when the file carries none or cannot be read.
std::string LeggiVersioneFile(const std::string& path);

} // namespace rubricon

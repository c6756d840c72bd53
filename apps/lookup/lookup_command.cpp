#include "lookup/lookup_command.h"

#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "engine/temp_files.h"
#include "lookup/command_line.h"
#include "lookup/local_service_hint.h"
#include "lookup/output_format.h"
#include "lookup/printing_window.h"

#include <optional>

namespace rubricon::lookup {

namespace {

// Runs the search with the values in the fields its panel would hold; the result is printed by the caller.
void RunCommand(const LookupRequest& request, PrintingWindow& window, LookupEngine& engine)
{
    const auto& v = request.values;
    switch (request.command) {
    case Command::numero:
        window.SetField(SearchField::PrefNumTel, v[0]);
        window.SetField(SearchField::NumTel, v[1]);
        engine.CercaNominativoClick();
        break;
    case Command::nome:
        window.SetField(SearchField::cognome, v[0]);
        window.SetField(SearchField::nome, v[1]);
        window.SetField(SearchField::citta, v[2]);
        engine.CercaNumClick();
        break;
    case Command::indirizzo:
        window.SetField(SearchField::Ind, v[0]);
        window.SetField(SearchField::NumCiv, v[1]);
        window.SetField(SearchField::Localita, v[2]);
        engine.CercaLocClick();
        break;
    case Command::aggiornamenti:
        engine.btnUpdateClick();
        break;
    case Command::help:
        break;
    }
}

std::string Result(const LookupRequest& request, const PrintingWindow& window)
{
    switch (request.command) {
    case Command::numero: return request.json ? ContactJson(window.Card()) : ContactText(window.Card());
    case Command::nome:
    case Command::indirizzo: return request.json ? ListJson(window.List()) : ListText(window.List());
    case Command::aggiornamenti:
    case Command::help: break;
    }
    return request.json ? EmptyJson() : std::string();
}

constexpr const char* kNoRecognisableResult = "La pagina ricevuta non contiene un risultato riconoscibile";

// An error on stderr, or as JSON on stdout; detail, when known, says what lies behind it.
void Report(bool json, const std::string& message, const std::optional<std::string>& detail, std::ostream& out,
            std::ostream& err)
{
    if (json) {
        out << ErrorJson(message, detail) << std::flush;
        return;
    }
    err << MessageLine(message);
    if (detail)
        err << MessageLine(*detail);
    err << std::flush;
}

// Deletes a leftover reply file on the way in and out, as the main window does.
class EngineSession {
public:
    explicit EngineSession(LookupEngine& engine) : m_engine(engine) { m_engine.FormCreate(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    ~EngineSession() { m_engine.FormDestroy(); }

private:
    LookupEngine& m_engine;
};

} // namespace

int RunLookup(const std::vector<std::string>& arguments, const Hosts& hosts, std::ostream& out, std::ostream& err)
{
    const bool json = WantsJson(arguments);
    // Known once the engine has tried a fetch.
    std::optional<std::string> detail;
    try {
        const LookupRequest request = ParseCommandLine(arguments);
        if (request.command == Command::help) {
            out << HelpText() << std::flush;
            return kExitSuccess;
        }

        // Copies running at once, as a telephone exchange runs them for
        // several calls, each keep to files of their own.
        const ProcessTempFolder temp;
        PrintingWindow window(err);
        LookupEngine engine(window, hosts, temp.Path().empty() ? TempDirectory() : temp.Path());
        const EngineSession session(engine);
        try {
            if (request.proxy) {
                const ProxyFields proxy = SplitProxy(*request.proxy);
                engine.StoreProxy(proxy.host, proxy.port);
            }
            RunCommand(request, window, engine);
        } catch (...) {
            if (const auto& failure = engine.LastFetchFailure()) {
                detail = FetchFailureText(*failure);
                if (const auto hint = LocalServiceHint(*failure, hosts.directory, request.proxy.has_value()))
                    *detail += ": " + *hint;
            }
            throw;
        }
        // The card would show empty fields: a script must not take that for a caller.
        if (request.command == Command::numero && !engine.LastPageHadAResult()) {
            Report(json, kNoRecognisableResult, std::nullopt, out, err);
            return kExitNoResult;
        }
        out << Result(request, window) << std::flush;
        return kExitSuccess;
    } catch (const std::exception& error) {
        // Engine errors and the platform's own carry Windows-1252 text alike.
        Report(json, ErrorBoxText(error.what()), detail, out, err);
        return kExitError;
    }
}

} // namespace rubricon::lookup

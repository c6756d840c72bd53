#include "lookup/lookup_command.h"

#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "engine/platform.h"
#include "engine/temp_files.h"
#include "engine/window_port.h"
#include "lookup/command_line.h"
#include "lookup/local_service_hint.h"
#include "lookup/output_format.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

namespace {

// The terminal has no status bar and no card: what would pop up or open is
// printed at once, and the exchange runs where it is asked for.
class TerminalWindow : public WindowPort {
public:
    explicit TerminalWindow(std::ostream& messages) : m_messages(messages) {}

    // The exit status tells the outcome.
    void SetStatusPanel(const std::string&) override {}
    void ShowInformation(const std::string& text) override { m_messages << MessageLine(text) << std::flush; }
    void OpenAddress(const std::string& address) override { m_messages << MessageLine(address) << std::flush; }
    void RunBlocking(const std::function<void()>& exchange) override { exchange(); }

private:
    std::ostream& m_messages;
};

std::string PrintedList(const LookupRequest& request, const DirectoryList& list)
{
    // A reserved word or an unreadable reply is the command's error, not its list.
    list.ThrowFailure();
    return request.json ? ListJson(list.text) : ListText(list.text);
}

// The command's output, or nothing for a reverse lookup whose page the reader did not recognise.
std::optional<std::string> RunCommand(const LookupRequest& request, LookupEngine& engine)
{
    const auto& v = request.values;
    switch (request.command) {
    case Command::numero: {
        const ReversePage read = engine.ReverseLookup(v[0], v[1]);
        // The card would show empty fields: a script must not take that for a caller.
        if (!read.hadResult)
            return std::nullopt;
        return request.json ? ContactJson(read.contact) : ContactText(read.contact);
    }
    case Command::nome: return PrintedList(request, engine.NameSearch(v[0], v[1], v[2]));
    case Command::indirizzo: return PrintedList(request, engine.AddressSearch(v[0], v[1], v[2]));
    case Command::aggiornamenti: engine.CheckForUpdates(true); break;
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
    explicit EngineSession(LookupEngine& engine) : m_engine(engine) { m_engine.StartUp(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    ~EngineSession() { m_engine.ShutDown(); }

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
        TerminalWindow window(err);
        LookupEngine engine(window, hosts, temp.Path().empty() ? TempDirectory() : temp.Path());
        const EngineSession session(engine);
        std::optional<std::string> output;
        try {
            if (request.proxy) {
                const ProxyFields proxy = SplitProxy(*request.proxy);
                engine.StoreProxy(proxy.host, proxy.port);
            }
            output = RunCommand(request, engine);
        } catch (...) {
            if (const auto& failure = engine.LastFetchFailure()) {
                detail = FetchFailureText(*failure);
                if (const auto hint = LocalServiceHint(*failure, hosts.directory, request.proxy.has_value()))
                    *detail += ": " + *hint;
            }
            throw;
        }
        if (!output) {
            Report(json, kNoRecognisableResult, std::nullopt, out, err);
            return kExitNoResult;
        }
        out << *output << std::flush;
        return kExitSuccess;
    } catch (const std::exception& error) {
        // Engine errors and the platform's own carry Windows-1252 text alike.
        Report(json, ErrorBoxText(error.what()), detail, out, err);
        return kExitError;
    }
}

} // namespace rubricon::lookup

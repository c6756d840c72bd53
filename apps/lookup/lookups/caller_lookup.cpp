#include "lookup/lookups/caller_lookup.h"

#include "engine/http/exchange_deadline.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/platform/platform.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "lookup/command_line.h"
#include "lookup/lookups/local_service_hint.h"
#include "lookup/lookups/proxy_cause.h"
#include "lookup/output/terminal_window.h"
#include "lookup/stop_signals.h"

namespace rubricon::lookup {

using Clock = LookupClock;

namespace {

CallerAnswer TimedOut()
{
    CallerAnswer answer;
    answer.outcome = LookupOutcome::timedOut;
    answer.message = ErrorBoxText(kTimedOutMessage);
    return answer;
}

} // namespace

struct CallerLookup::Parts {
    Parts(const Hosts& hostSettings, std::ostream& messages)
        : hosts(hostSettings), window(messages),
          engine(window, hosts, temp.Path().empty() ? TempDirectory() : temp.Path())
    {
        // A leftover reply file goes on the way in and out, as the main window does it.
        engine.StartUp();
        // Unlike the window, a terminal run checks for updates only when asked
        // (aggiornamenti): a check before every lookup cost a request of the
        // reverse host's rate and failed the lookup when the update host failed.
        engine.State().UpdateChecked = true;
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    ~Parts() { engine.ShutDown(); }

    Hosts hosts;
    // Copies running at once, as a telephone exchange runs them for several
    // calls, each keep to files of their own.
    const ProcessTempFolder temp;
    const FolderRemovedOnStop removedOnStop {temp.Path()};
    TerminalWindow window;
    LookupEngine engine;
    // HOST:PORT of the proxy, when the lookups go through one.
    std::optional<std::string> proxy;
    std::optional<std::chrono::milliseconds> limit;
};

CallerLookup::CallerLookup(const Hosts& hosts, const std::optional<std::string>& proxy,
                           std::optional<std::chrono::milliseconds> limit, std::ostream& messages)
    : m_parts(std::make_unique<Parts>(hosts, messages))
{
    m_parts->limit = limit;
    if (proxy) {
        const ProxyFields fields = SplitProxy(*proxy);
        m_parts->engine.StoreProxy(fields.host, fields.port);
        m_parts->proxy = proxy;
    }
}

CallerLookup::~CallerLookup() = default;

std::optional<CallerAnswer> CallerLookup::Run(const std::function<void(LookupEngine&)>& operation,
                                              Clock::time_point started)
{
    Parts& parts = *m_parts;
    std::optional<Clock::time_point> until;
    std::optional<http::ExchangeDeadline> deadline;
    if (parts.limit) {
        until = started + *parts.limit;
        if (Clock::now() >= *until) {
            return TimedOut();
        }
        deadline.emplace(*until);
    }
    try {
        operation(parts.engine);
        return std::nullopt;
    } catch (const NotListed& nothing) {
        // An answer came: the directory has nobody under what was asked.
        CallerAnswer answer;
        answer.outcome = LookupOutcome::noHolder;
        answer.message = ErrorBoxText(nothing.what());
        return answer;
    } catch (const std::exception& error) {
        CallerAnswer answer;
        // Engine errors and the platform's own carry Windows-1252 text alike.
        answer.message = ErrorBoxText(error.what());
        if (const auto& failure = parts.engine.LastFetchFailure()) {
            answer.detail = parts.proxy ? ProxyCauseText(*failure, *parts.proxy) : FetchFailureText(*failure);
            if (const auto hint = LocalServiceHint(*failure, parts.hosts.directory, parts.proxy.has_value())) {
                *answer.detail += ": " + *hint;
            }
        }
        if (until && Clock::now() >= *until) {
            CallerAnswer late = TimedOut();
            late.detail = answer.detail;
            return late;
        }
        return answer;
    }
}

CallerAnswer CallerLookup::Look(const std::string& prefix, const std::string& number, Clock::time_point started)
{
    ReversePage read;
    if (auto failed = Run([&](LookupEngine& engine) { read = engine.ReverseLookup(prefix, number); }, started)) {
        return std::move(*failed);
    }
    CallerAnswer answer;
    // The card would show empty fields: a script must not take that for a caller.
    if (!read.hadResult) {
        answer.outcome = LookupOutcome::noHolder;
        answer.message = kNoRecognisableResult;
        return answer;
    }
    answer.outcome = LookupOutcome::found;
    answer.contact = read.contact;
    return answer;
}

} // namespace rubricon::lookup

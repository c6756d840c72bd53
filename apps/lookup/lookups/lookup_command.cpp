#include "lookup/lookups/lookup_command.h"

#include "engine/lookup/lookup_engine.h"
#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/caller_id/agi_session.h"
#include "lookup/caller_id/call_listener.h"
#include "lookup/caller_id/call_monitor.h"
#include "lookup/caller_id/desktop_notifier.h"
#include "lookup/caller_id/monitor_connection.h"
#include "lookup/command_line.h"
#include "lookup/lookups/caller_lookup.h"
#include "lookup/lookups/caller_lookup_pool.h"
#include "lookup/lookups/number_list.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/output_format.h"

#include <atomic>
#include <optional>
#include <thread>

#include <unistd.h>

namespace rubricon::lookup {

namespace {

// Caller ID must never hold a ringing call.
constexpr std::chrono::milliseconds kAgiLimit {3000};
// A silent reverse host must not keep a call's line back for ever.
constexpr std::chrono::milliseconds kListenLimit {10000};
// More calls than a home has lines, ringing at once.
constexpr int kMostLookupsAtOnce = 16;

std::string PrintedList(const LookupRequest& request, const DirectoryList& list)
{
    // A reserved word or an unreadable reply is the command's error, not its list.
    list.ThrowFailure();
    return request.json ? ListJson(list.text) : ListText(list.text);
}

// The output of a name or address search or of the update check.
std::string RunSearch(const LookupRequest& request, LookupEngine& engine)
{
    const auto& v = request.values;
    switch (request.command) {
    case Command::nome: return PrintedList(request, engine.NameSearch(v[0], v[1], v[2]));
    case Command::indirizzo: return PrintedList(request, engine.AddressSearch(v[0], v[1], v[2]));
    case Command::aggiornamenti: engine.CheckForUpdates(true); break;
    default: break;
    }
    return request.json ? EmptyJson() : std::string();
}

// An error on stderr, or as JSON on stdout; detail, when known, says what lies behind it.
void Report(bool json, const std::string& message, const std::optional<std::string>& detail, std::ostream& out,
            std::ostream& err)
{
    if (json) {
        out << ErrorJson(message, detail) << std::flush;
        return;
    }
    err << MessageLine(message);
    if (detail) {
        err << MessageLine(*detail);
    }
    err << std::flush;
}

LookFunction LookThrough(CallerLookup& lookup)
{
    return [&lookup](const std::string& prefix, const std::string& number, LookupClock::time_point started) {
        return lookup.Look(prefix, number, started);
    };
}

int StatusOf(LookupOutcome outcome)
{
    switch (outcome) {
    case LookupOutcome::found: return kExitSuccess;
    case LookupOutcome::noHolder: return kExitNoResult;
    case LookupOutcome::timedOut: return kExitTimedOut;
    case LookupOutcome::failed: break;
    }
    return kExitError;
}

// A reverse lookup; a whole number is split first and, in JSON, tells its kind and district.
int ReverseLookup(const LookupRequest& request, const Hosts& hosts, std::ostream& out, std::ostream& err)
{
    const auto started = LookupClock::now();
    std::optional<WholeNumber> whole;
    if (request.values.size() == 1) {
        whole = SplitWholeNumber(request.values[0]);
    }
    const std::string& prefix = whole ? whole->prefix : request.values[0];
    const std::string& number = whole ? whole->number : request.values[1];

    CallerLookup lookup(hosts, request.proxy, request.limit, err);
    const CallerAnswer answer = lookup.Look(prefix, number, started);
    const bool found = answer.outcome == LookupOutcome::found;
    if (!request.json) {
        if (found) {
            out << ContactText(answer.contact) << std::flush;
        } else {
            Report(false, answer.message, answer.detail, out, err);
        }
        return StatusOf(answer.outcome);
    }
    Json json = found ? ContactObject(answer.contact) : ErrorObject(answer.message, answer.detail);
    if (whole) {
        json["tipo"] = whole->type;
        if (!whole->district.empty()) {
            json["distretto"] = Cp1252ToUtf8(whole->district);
        }
    }
    out << JsonText(json) << "\n" << std::flush;
    return StatusOf(answer.outcome);
}

// The name and address searches and the update check, as the main window runs them.
int Search(const LookupRequest& request, const Hosts& hosts, std::ostream& out, std::ostream& err)
{
    CallerLookup lookups(hosts, request.proxy, request.limit, err);
    std::string output;
    if (const auto failed = lookups.Run([&](LookupEngine& engine) { output = RunSearch(request, engine); })) {
        Report(request.json, failed->message, failed->detail, out, err);
        return StatusOf(failed->outcome);
    }
    out << output << std::flush;
    return kExitSuccess;
}

// Asterisk runs this for a ringing call: whatever happens, the call goes on with its caller ID untouched.
int Agi(const LookupRequest& request, const Hosts& hosts, std::istream& in, std::ostream& out, std::ostream& err)
{
    try {
        CallerLookup lookup(hosts, request.proxy, request.limit.value_or(kAgiLimit), err);
        RunAgi(LookThrough(lookup), request.replaceName, in, out, err);
    } catch (const std::exception& error) {
        err << "rubricon-lookup agi: " << Cp1252ToUtf8(ErrorBoxText(error.what())) << "\n" << std::flush;
    }
    return kExitSuccess;
}

// Each ringing call is looked up on a thread of its own, so that its line never waits for another call's lookup.
int Listen(const LookupRequest& request, const Hosts& hosts, std::ostream& out, std::ostream& err)
{
    const MonitorAddress address = ParseMonitorAddress(request.values[0]);
    CallerLookupPool lookups(hosts, request.proxy, request.limit.value_or(kListenLimit), err);
    const LookFunction look = [&lookups](const std::string& prefix, const std::string& number,
                                         LookupClock::time_point started) {
        return lookups.Look(prefix, number, started);
    };
    const NotifyFunction notify = request.notify ? ToldOnce(ShowNotification) : NotifyFunction();
    ListenerOutput output {request.json, out, err};
    std::atomic<int> lookingUp {0};
    // Detached: the process ends only by a signal, so what the thread uses here outlives it.
    const StartLookup beside = [&lookingUp](std::function<void()> lookup) {
        ++lookingUp;
        std::thread([&lookingUp, lookup = std::move(lookup)] {
            lookup();
            --lookingUp;
        }).detach();
    };
    FollowCallMonitor(
        address,
        [&](const std::string& line) {
            // A flood of rings, from a router gone wrong or a stranger on its network, gets no more threads.
            HandleMonitorLine(line, lookingUp >= kMostLookupsAtOnce ? LookFunction() : look, notify, output, beside);
        },
        err, output.writing);
    return kExitError;
}

} // namespace

int RunLookup(const std::vector<std::string>& arguments, const Hosts& hosts, std::istream& in, std::ostream& out,
              std::ostream& err)
{
    const bool json = WantsJson(arguments);
    LookupRequest request;
    try {
        request = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        Report(json, ErrorBoxText(error.what()), std::nullopt, out, err);
        return kExitUsage;
    }
    try {
        switch (request.command) {
        case Command::help: out << request.help << std::flush; return kExitSuccess;
        case Command::numero: return ReverseLookup(request, hosts, out, err);
        case Command::numeri: {
            CallerLookup lookup(hosts, request.proxy, request.limit, err);
            return RunNumberList(LookThrough(lookup), in, out, err, request.json, ::isatty(STDERR_FILENO) == 1);
        }
        case Command::agi: return Agi(request, hosts, in, out, err);
        case Command::ascolta: return Listen(request, hosts, out, err);
        case Command::nome:
        case Command::indirizzo:
        case Command::aggiornamenti: return Search(request, hosts, out, err);
        }
    } catch (const UsageError& error) {
        Report(json, ErrorBoxText(error.what()), std::nullopt, out, err);
        return kExitUsage;
    } catch (const std::exception& error) {
        Report(json, ErrorBoxText(error.what()), std::nullopt, out, err);
        return kExitError;
    }
    return kExitError;
}

} // namespace rubricon::lookup

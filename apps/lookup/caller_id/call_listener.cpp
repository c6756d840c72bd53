#include "lookup/caller_id/call_listener.h"

#include "engine/calls/monitor_event.h"
#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/caller_output.h"

#include <memory>
#include <sstream>

namespace rubricon::lookup {

namespace {

constexpr const char* kUnknownCaller = "sconosciuto";
constexpr const char* kWithheld = "Numero nascosto";
constexpr const char* kTooManyCalls = "Troppe chiamate insieme: numero non cercato";

// The caller field as one printable UTF-8 text, whatever the router put there.
std::string Printable(const std::string& field)
{
    std::string line = TabLine({field});
    line.pop_back();
    return line;
}

} // namespace

void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify,
                       ListenerOutput& output)
{
    const auto ring = ReadMonitorEvent(line);
    if (!ring || ring->kind != MonitorEvent::Kind::ring) {
        return;
    }
    const auto started = LookupClock::now();
    const bool withheld = ring->number.empty();
    std::optional<WholeNumber> whole;
    CallerAnswer answer;
    if (withheld) {
        answer.message = kWithheld;
    } else {
        try {
            whole = SplitWholeNumber(ring->number);
            answer = look ? look(whole->prefix, whole->number, started)
                          : CallerAnswer {LookupOutcome::failed, {}, kTooManyCalls, std::nullopt};
        } catch (const Error& error) {
            // A foreign, invalid or garbled number is never sent to the site.
            answer.message = ErrorBoxText(error.what());
        }
    }
    const bool found = answer.outcome == LookupOutcome::found && !answer.contact.name.empty();
    const std::string name = found ? answer.contact.name : kUnknownCaller;
    const std::string caller = Printable(ring->number);
    std::ostringstream out, err;
    if (output.json) {
        out << JsonText(CallerObject({{"ora", ring->time}, {"chiamante", Cp1252ToUtf8(ring->number)}}, answer, whole))
            << "\n";
    } else {
        out << TabLine({ring->time, ring->number, name});
        if (answer.outcome != LookupOutcome::found && !withheld) {
            err << TabLine({ring->number + ": " + answer.message + (answer.detail ? " (" + *answer.detail + ")" : "")});
        }
    }
    if (notify) {
        const std::string town = found ? answer.contact.town : std::string();
        const std::string body =
            (withheld ? "numero nascosto" : caller) + (town.empty() ? "" : "\n" + Cp1252ToUtf8(town));
        if (const auto why = notify(Cp1252ToUtf8(name), body)) {
            err << "rubricon-lookup ascolta: " << *why << "\n";
        }
    }
    const std::lock_guard lock(output.writing);
    output.out << out.str() << std::flush;
    output.err << err.str() << std::flush;
}

NotifyFunction ToldOnce(const NotifyFunction& notify)
{
    struct Told {
        std::mutex mutex;
        bool told = false;
    };
    auto told = std::make_shared<Told>();
    return [notify, told](const std::string& title, const std::string& body) -> std::optional<std::string> {
        auto why = notify(title, body);
        const std::lock_guard lock(told->mutex);
        // Told again only once notifications have worked in between.
        const bool tellNow = why && !told->told;
        told->told = why.has_value();
        return tellNow ? why : std::nullopt;
    };
}

} // namespace rubricon::lookup

#include "lookup/caller_id/call_listener.h"

#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/caller_id/call_monitor.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/caller_output.h"

#include <memory>

namespace rubricon::lookup {

namespace {

constexpr const char* kUnknownCaller = "sconosciuto";
constexpr const char* kWithheld = "Numero nascosto";

// The caller field as one printable UTF-8 text, whatever the router put there.
std::string Printable(const std::string& field)
{
    std::string line = TabLine({field});
    line.pop_back();
    return line;
}

} // namespace

void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify, bool json,
                       std::ostream& out, std::ostream& err)
{
    const auto ring = ReadMonitorLine(line);
    if (!ring) {
        return;
    }
    const auto started = LookupClock::now();
    const bool withheld = ring->caller.empty();
    std::optional<WholeNumber> whole;
    CallerAnswer answer;
    if (withheld) {
        answer.message = kWithheld;
    } else {
        try {
            whole = SplitWholeNumber(ring->caller);
            answer = look(whole->prefix, whole->number, started);
        } catch (const Error& error) {
            // A foreign, invalid or garbled number is never sent to the site.
            answer.message = ErrorBoxText(error.what());
        }
    }
    const bool found = answer.outcome == LookupOutcome::found && !answer.contact.name.empty();
    const std::string name = found ? answer.contact.name : kUnknownCaller;
    const std::string caller = Printable(ring->caller);
    if (json) {
        out << JsonText(CallerObject({{"ora", ring->time}, {"chiamante", Cp1252ToUtf8(ring->caller)}}, answer, whole))
            << "\n";
    } else {
        out << TabLine({ring->time, ring->caller, name});
        if (answer.outcome != LookupOutcome::found && !withheld) {
            err << TabLine({ring->caller + ": " + answer.message + (answer.detail ? " (" + *answer.detail + ")" : "")});
        }
    }
    out << std::flush;
    if (notify) {
        const std::string town = found ? answer.contact.town : std::string();
        const std::string body =
            (withheld ? "numero nascosto" : caller) + (town.empty() ? "" : "\n" + Cp1252ToUtf8(town));
        if (const auto why = notify(Cp1252ToUtf8(name), body)) {
            err << "rubricon-lookup ascolta: " << *why << "\n" << std::flush;
        }
    }
}

NotifyFunction ToldOnce(const NotifyFunction& notify)
{
    auto told = std::make_shared<bool>(false);
    return [notify, told](const std::string& title, const std::string& body) -> std::optional<std::string> {
        auto why = notify(title, body);
        // Told again only once notifications have worked in between.
        const bool tellNow = why && !*told;
        *told = why.has_value();
        return tellNow ? why : std::nullopt;
    };
}

} // namespace rubricon::lookup

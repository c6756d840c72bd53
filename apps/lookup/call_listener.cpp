/*
 * Turns one line of the call monitor into a finished report: the ring is parsed, its number split
 * and looked up within the same call, and the result printed as JSON or tab-separated text, then
 * optionally handed to a notification. An Error from the split or the lookup does not stop the
 * report; its text becomes the answer's message.
 */
#include "lookup/call_listener.h"

#include "engine/cp1252.h"
#include "engine/errors.h"
#include "lookup/call_monitor.h"
#include "lookup/caller_output.h"
#include "lookup/whole_number.h"

namespace rubricon::lookup {

namespace {

constexpr const char* kUnknownCaller = "sconosciuto";

} // namespace

void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify, bool json,
                       std::ostream& out, std::ostream& err)
{
    const auto ring = ReadMonitorLine(line);
    if (!ring)
        return;
    const auto started = LookupClock::now();
    // Declared outside the try so that the JSON branch still has the split number when look
    // throws; it stays empty when the split itself throws.
    std::optional<WholeNumber> whole;
    CallerAnswer answer;
    try {
        whole = SplitWholeNumber(ring->caller);
        answer = look(whole->prefix, whole->number, started);
    } catch (const Error& error) {
        // A foreign or invalid number is never sent to the site.
        answer.message = ErrorBoxText(error.what());
    }
    const bool found = answer.outcome == LookupOutcome::found && !answer.contact.name.empty();
    const std::string name = found ? answer.contact.name : kUnknownCaller;
    if (json) {
        out << JsonText(CallerObject({{"ora", ring->time}, {"chiamante", ring->caller}}, answer, whole)) << "\n";
    } else {
        out << TabLine({ring->time, ring->caller, name});
        // The test is on the outcome alone, so a holder found without a name prints "sconosciuto"
        // with no reason on err.
        if (answer.outcome != LookupOutcome::found)
            err << TabLine({ring->caller + ": " + answer.message + (answer.detail ? " (" + *answer.detail + ")" : "")});
    }
    out << std::flush;
    if (notify) {
        const std::string town = found ? answer.contact.town : std::string();
        const std::string body = ring->caller + (town.empty() ? "" : "\n" + Cp1252ToUtf8(town));
        if (const auto why = notify(Cp1252ToUtf8(name), body))
            err << "rubricon-lookup ascolta: " << *why << "\n" << std::flush;
    }
}

} // namespace rubricon::lookup

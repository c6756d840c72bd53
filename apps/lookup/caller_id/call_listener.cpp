/*
 * Reports incoming calls in two steps: a line as soon as the phone rings, then another with the
 * name once the lookup ends. HandleMonitorLine parses the line, splits the number and tells the
 * ring, then either reports straight away when there is nothing to look up or hands the lookup to
 * the supplied start function. Both reports build their text in local streams and write it under
 * the output's mutex, so lookups running side by side do not mix their lines. ToldOnce wraps a
 * notifier to hold back repeated failures.
 */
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
    // TabLine closes its text with a line break, which has no place inside a notification body.
    line.pop_back();
    return line;
}

// What the number says of itself, known before any lookup.
std::string Place(bool withheld, const std::optional<WholeNumber>& whole)
{
    // Withheld is tested first because such a call has no split number either, and would otherwise
    // get the empty text meant for foreign or invalid ones.
    if (withheld) {
        return kWithheld;
    }
    if (!whole) {
        return {};
    }
    return whole->type == "mobile" ? std::string("cellulare") : whole->district;
}

void TellRing(const MonitorEvent& ring, const std::optional<WholeNumber>& whole, ListenerOutput& output)
{
    std::ostringstream out;
    if (output.json) {
        Json ringing {{"ora", ring.time}, {"chiamante", Cp1252ToUtf8(ring.number)}, {"squillo", true}};
        if (whole) {
            ringing["tipo"] = whole->type;
            if (!whole->district.empty()) {
                ringing["distretto"] = Cp1252ToUtf8(whole->district);
            }
        }
        out << JsonText(ringing) << "\n";
    } else {
        out << TabLine({ring.time, ring.number, "squilla", Place(ring.number.empty(), whole)});
    }
    const std::lock_guard lock(output.writing);
    output.out << out.str() << std::flush;
}

void TellCaller(const MonitorEvent& ring, const std::optional<WholeNumber>& whole, CallerAnswer answer,
                const NotifyFunction& notify, ListenerOutput& output)
{
    const bool withheld = ring.number.empty();
    const bool found = answer.outcome == LookupOutcome::found && !answer.contact.name.empty();
    const std::string name = found ? answer.contact.name : kUnknownCaller;
    const std::string caller = Printable(ring.number);
    std::ostringstream out, err;
    if (output.json) {
        out << JsonText(CallerObject({{"ora", ring.time}, {"chiamante", Cp1252ToUtf8(ring.number)}}, answer, whole))
            << "\n";
    } else {
        out << TabLine({ring.time, ring.number, name});
        // A withheld call gets no line on err: it has no number to name there, and its ring line
        // has already said why.
        if (answer.outcome != LookupOutcome::found && !withheld) {
            err << TabLine({ring.number + ": " + answer.message + (answer.detail ? " (" + *answer.detail + ")" : "")});
        }
    }
    // The notification is shown before the lock is taken, so a slow one does not hold back the
    // lines of other calls.
    if (notify) {
        const std::string town = found ? answer.contact.town : std::string();
        const std::string body =
            (withheld ? "numero nascosto" : caller) + (town.empty() ? "" : "\n" + Cp1252ToUtf8(town));
        if (const auto why = notify(Cp1252ToUtf8(name), body)) {
            err << "rubricon-lookup ascolta: " << *why << "\n";
        }
    }
    // The reasons first: whoever has read a call's line finds what went wrong with it already told.
    const std::lock_guard lock(output.writing);
    output.err << err.str() << std::flush;
    output.out << out.str() << std::flush;
}

} // namespace

void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify,
                       ListenerOutput& output, const StartLookup& start)
{
    const auto ring = ReadMonitorEvent(line);
    if (!ring || ring->kind != MonitorEvent::Kind::ring) {
        return;
    }
    const auto started = LookupClock::now();
    std::optional<WholeNumber> whole;
    CallerAnswer unlooked;
    if (ring->number.empty()) {
        unlooked.message = kWithheld;
    } else {
        try {
            whole = SplitWholeNumber(ring->number);
        } catch (const Error& error) {
            // A foreign, invalid or garbled number is never sent to the site.
            unlooked.message = ErrorBoxText(error.what());
        }
    }
    // This has to come before start, which may run the lookup at once or on another thread: the
    // ring's line must precede the name's.
    TellRing(*ring, whole, output);
    if (!whole) {
        TellCaller(*ring, whole, unlooked, notify, output);
        return;
    }
    // An empty look still gives the call its second line, as a failure with the too-many-calls
    // message, and start is not used.
    if (!look) {
        TellCaller(*ring, whole, {LookupOutcome::failed, {}, kTooManyCalls, std::nullopt}, notify, output);
        return;
    }
    // The lambda may outlive this call, so it copies the ring, the split number and both
    // functions. Only output is held by reference, and it must live until the last lookup has
    // ended. The start time is that of the ring, so a wait before the lambda runs is included in
    // it.
    start([ring = *ring, whole, started, look, notify, &output] {
        CallerAnswer answer;
        try {
            answer = look(whole->prefix, whole->number, started);
        } catch (const Error& error) {
            answer.message = ErrorBoxText(error.what());
        }
        TellCaller(ring, whole, answer, notify, output);
    });
}

NotifyFunction ToldOnce(const NotifyFunction& notify)
{
    struct Told {
        std::mutex mutex;
        bool told = false;
    };
    // Copies of the returned function share this state, so they count as one notifier.
    auto told = std::make_shared<Told>();
    return [notify, told](const std::string& title, const std::string& body) -> std::optional<std::string> {
        // Called outside the lock, so notifications may overlap; the mutex guards only the flag.
        auto why = notify(title, body);
        const std::lock_guard lock(told->mutex);
        // Told again only once notifications have worked in between.
        const bool tellNow = why && !told->told;
        // Updated after tellNow is worked out, as that needs the previous result. For failed,
        // failed, shown, failed the flag becomes true, true, false, true, and only the first and
        // last failures are returned.
        told->told = why.has_value();
        return tellNow ? why : std::nullopt;
    };
}

} // namespace rubricon::lookup

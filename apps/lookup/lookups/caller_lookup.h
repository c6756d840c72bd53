#pragma once

#include "engine/lookup/hosts.h"
#include "lookup/output/output_format.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace rubricon {
class LookupEngine;
}

namespace rubricon::lookup {

enum class LookupOutcome { found, noHolder, failed, timedOut };

// How one reverse lookup ended; every text is Windows-1252.
struct CallerAnswer {
    LookupOutcome outcome = LookupOutcome::failed;
    // When found: the holder as the card shows it.
    Contact contact;
    // Otherwise: what went wrong, as the error box words it.
    std::string message;
    // Why the fetch failed, when one did.
    std::optional<std::string> detail;
};

using LookupClock = std::chrono::steady_clock;

// A reverse lookup of a prefix and a number (Windows-1252); the limit runs
// from started, so that reading and splitting the number count against it.
using LookFunction =
    std::function<CallerAnswer(const std::string& prefix, const std::string& number, LookupClock::time_point started)>;

// Lookups one after another through one engine, in a temporary folder of
// the process's own, with no update check (aggiornamenti asks for one). Messages
// of the engine (a new version, an address to open) go to messages.
class CallerLookup {
public:
    // Throws Error when the proxy's port is refused, as the proxy editor does.
    CallerLookup(const Hosts& hosts, const std::optional<std::string>& proxy,
                 std::optional<std::chrono::milliseconds> limit, std::ostream& messages);
    CallerLookup(const CallerLookup&) = delete;
    CallerLookup& operator=(const CallerLookup&) = delete;
    ~CallerLookup();

    // Never throws for what the lookup meets; a lookup that has not ended
    // within the limit from started (the update check included) is timedOut.
    CallerAnswer Look(const std::string& prefix, const std::string& number,
                      LookupClock::time_point started = LookupClock::now());

    // Runs operation on the engine within the limit from started: nothing
    // when it ends well, else the failed or timedOut answer with its message
    // and detail. Past the limit already, the operation does not run.
    std::optional<CallerAnswer> Run(const std::function<void(LookupEngine&)>& operation,
                                    LookupClock::time_point started = LookupClock::now());

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The message of a lookup that ran out of time.
inline constexpr const char* kTimedOutMessage = "La ricerca non si \xE8 conclusa entro il tempo limite";
// The message of a page with neither the name nor the address marker.
inline constexpr const char* kNoRecognisableResult = "La pagina ricevuta non contiene un risultato riconoscibile";

} // namespace rubricon::lookup

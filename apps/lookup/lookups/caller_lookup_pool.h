#pragma once

#include "lookup/lookups/caller_lookup.h"

#include <memory>
#include <mutex>
#include <vector>

namespace rubricon::lookup {

// Reverse lookups for calls that ring at once: each runs on its caller's
// thread through a CallerLookup of its own, so that none waits for
// another's; the idle ones are kept for the next calls.
class CallerLookupPool {
public:
    // Makes the first CallerLookup at once: a refused proxy fails here, as in CallerLookup.
    CallerLookupPool(const Hosts& hosts, const std::optional<std::string>& proxy,
                     std::optional<std::chrono::milliseconds> limit, std::ostream& messages);

    // Safe to call from several threads at once.
    CallerAnswer Look(const std::string& prefix, const std::string& number, LookupClock::time_point started);

private:
    std::unique_ptr<CallerLookup> Take();

    const Hosts m_hosts;
    const std::optional<std::string> m_proxy;
    const std::optional<std::chrono::milliseconds> m_limit;
    std::ostream& m_messages;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CallerLookup>> m_idle;
};

} // namespace rubricon::lookup

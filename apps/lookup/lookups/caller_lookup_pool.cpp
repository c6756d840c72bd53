/*
 * Lends each call a CallerLookup from the idle list, or a new one when the list is empty, and puts
 * it back once the answer is in.
 */
#include "lookup/lookups/caller_lookup_pool.h"

namespace rubricon::lookup {

CallerLookupPool::CallerLookupPool(const Hosts& hosts, const std::optional<std::string>& proxy,
                                   std::optional<std::chrono::milliseconds> limit, std::ostream& messages)
    : m_hosts(hosts), m_proxy(proxy), m_limit(limit), m_messages(messages)
{
    m_idle.push_back(std::make_unique<CallerLookup>(m_hosts, m_proxy, m_limit, m_messages));
}

std::unique_ptr<CallerLookup> CallerLookupPool::Take()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto lookup = std::move(m_idle.back());
            m_idle.pop_back();
            return lookup;
        }
    }
    // Made with the lock released: building one starts up an engine, and other calls must not wait
    // for that.
    return std::make_unique<CallerLookup>(m_hosts, m_proxy, m_limit, m_messages);
}

CallerAnswer CallerLookupPool::Look(const std::string& prefix, const std::string& number,
                                    LookupClock::time_point started)
{
    auto lookup = Take();
    const CallerAnswer answer = lookup->Look(prefix, number, started);
    // Locked only after the lookup has ended; held across it, the mutex would make the calls run
    // one by one.
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(lookup));
    return answer;
}

} // namespace rubricon::lookup

/*
 * Turns monitor events into snapshots of calls: an opening event files a Call under its connection
 * id, later events change the filed one, and Take hands out copies, so the map alone holds the
 * live state.
 */
#include "engine/calls/call_grouping.h"

namespace rubricon {

std::string DialledNumber(const std::string& number)
{
    // Drops a single "#": "123#" gives "123", "12##" gives "12#".
    return number.ends_with('#') ? number.substr(0, number.size() - 1) : number;
}

std::optional<Call> CallGrouping::Take(const MonitorEvent& event)
{
    using Kind = MonitorEvent::Kind;
    if (event.kind == Kind::ring || event.kind == Kind::call) {
        // An id still open belongs to a call whose end was lost with a dropped connection.
        Call call;
        call.serial = ++m_lastSerial;
        call.time = event.time;
        call.ownNumber = event.ownNumber;
        if (event.kind == Kind::ring) {
            call.number = event.number;
        } else {
            call.direction = Call::Direction::outgoing;
            call.state = Call::State::dialling;
            call.number = DialledNumber(event.number);
        }
        // Assignment replaces a stale call under this id; emplace would keep it and credit it with
        // the new call's events.
        m_open[event.connectionId] = call;
        return call;
    }
    const auto open = m_open.find(event.connectionId);
    if (open == m_open.end()) {
        return std::nullopt;
    }
    Call& call = open->second;
    if (event.kind == Kind::connect) {
        call.state = Call::State::connected;
        call.answered = true;
        return call;
    }
    call.state = Call::State::ended;
    call.durationSeconds = event.durationSeconds;
    // Copied first, since the erase destroys what call refers to.
    const Call ended = call;
    m_open.erase(open);
    return ended;
}

} // namespace rubricon

#pragma once

#include "engine/calls/monitor_event.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace rubricon {

// A call as the monitor's events make it known.
struct Call {
    enum class Direction { incoming, outgoing };
    enum class State { ringing, dialling, connected, ended };
    // Told apart from every other call of this run, unlike the router's id, which comes back.
    std::uint64_t serial = 0;
    Direction direction = Direction::incoming;
    State state = State::ringing;
    // When it rang or was dialled, "dd.mm.yy hh:mm:ss".
    std::string time;
    // The other party; empty for a withheld caller.
    std::string number;
    std::string ownNumber;
    bool answered = false;
    long durationSeconds = 0;

    bool Missed() const { return direction == Direction::incoming && state == State::ended && !answered; }
    bool Withheld() const { return direction == Direction::incoming && number.empty(); }
};

// Groups the monitor's events by connection id into calls: a RING or CALL
// opens one, CONNECT answers it, DISCONNECT ends it (a RING then a
// DISCONNECT with no CONNECT is a missed call).
class CallGrouping {
public:
    // The call the event belongs to, as it stands after it; nothing for a
    // CONNECT or DISCONNECT of a call this run never saw open.
    std::optional<Call> Take(const MonitorEvent& event);

private:
    std::map<std::string, Call> m_open;
    std::uint64_t m_lastSerial = 0;
};

// A dialled number as the router writes it, without the "#" that ends a dialling.
std::string DialledNumber(const std::string& number);

} // namespace rubricon

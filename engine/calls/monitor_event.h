#pragma once

#include <optional>
#include <string>

namespace rubricon {

// One line of a home router's call monitor, as the router wrote it.
struct MonitorEvent {
    enum class Kind { ring, call, connect, disconnect };
    Kind kind = Kind::ring;
    // "dd.mm.yy hh:mm:ss".
    std::string time;
    // Ties the events of one call together; the router reuses it once the call ends.
    std::string connectionId;
    // ring: the caller, empty when withheld; call and connect: the other party's number.
    std::string number;
    // ring: the number called; call: the own number that dials.
    std::string ownNumber;
    // disconnect: how long the call was connected, in seconds.
    long durationSeconds = 0;
};

// "dd.mm.yy hh:mm:ss;RING;id;caller;called;line;",
// "...;CALL;id;extension;own number;called;line;", "...;CONNECT;id;extension;number;",
// "...;DISCONNECT;id;seconds;" with or without a CR at the end; nothing for any other line.
// The number fields are kept whatever they hold: whoever looks a number up judges it.
std::optional<MonitorEvent> ReadMonitorEvent(const std::string& line);

} // namespace rubricon

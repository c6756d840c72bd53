#pragma once

#include <optional>
#include <string>

namespace rubricon::lookup {

// An incoming call as the router's call monitor announces it.
struct Ring {
    // "dd.mm.yy hh:mm:ss", as the router wrote it.
    std::string time;
    // The caller field as the router gives it: a number, nothing when the
    // caller withholds it, or anything else a router may put there.
    std::string caller;
};

// One line of the call monitor, "dd.mm.yy hh:mm:ss;RING;id;caller;called;line;".
// Nothing for the other events (CALL, CONNECT, DISCONNECT) and for a line
// of any other form.
std::optional<Ring> ReadMonitorLine(const std::string& line);

// "HOST[:PORT]" of the monitor; 1012 unless given, IPv6 in brackets.
struct MonitorAddress {
    std::string host;
    std::string port;
};
// Throws UsageError for an address of another form.
MonitorAddress ParseMonitorAddress(const std::string& text);

} // namespace rubricon::lookup

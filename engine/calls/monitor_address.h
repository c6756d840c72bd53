#pragma once

#include <string>

namespace rubricon {

// "HOST[:PORT]" of a router's call monitor.
struct MonitorAddress {
    std::string host;
    std::string port;

    // As the address is written, IPv6 in brackets.
    std::string Text() const;
};

// 1012 unless given, IPv6 in brackets; throws Error for an address of another form.
MonitorAddress ReadMonitorAddress(const std::string& text);

} // namespace rubricon

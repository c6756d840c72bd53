/*
 * Splits the written address of a monitor into host and port, checks both, and puts them back
 * together in the same form. ReadMonitorAddress throws the same Error for each form it refuses, so
 * what it returns has a host that is not empty and a decimal port from 1 to 65535.
 */
#include "engine/calls/monitor_address.h"

#include "engine/text/errors.h"

#include <algorithm>
#include <cctype>

namespace rubricon {

namespace {

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string MonitorAddress::Text() const
{
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

MonitorAddress ReadMonitorAddress(const std::string& text)
{
    const Error wrong("HOST[:PORTA] del monitor delle chiamate non valido: " + text);
    MonitorAddress address {text, "1012"};
    const auto colon = text.rfind(':');
    const auto bracket = text.rfind(']');
    if (text.starts_with('[')) {
        if (bracket == std::string::npos || (bracket + 1 != text.size() && text[bracket + 1] != ':')) {
            throw wrong;
        }
        // In "[::1]:80" the closing bracket is at 4, so the host is "::1" and the port starts at
        // 6.
        address.host = text.substr(1, bracket - 1);
        if (bracket + 1 != text.size()) {
            address.port = text.substr(bracket + 2);
        }
    } else if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        address.port = text.substr(colon + 1);
        // An IPv6 address goes in brackets, or its last group would pass for the port.
        if (address.host.find(':') != std::string::npos) {
            throw wrong;
        }
    }
    // The length is tested before stoul, so a long run of digits is refused here and cannot
    // overflow the conversion.
    if (address.host.empty() || !AllDigits(address.port) || address.port.size() > 5 || std::stoul(address.port) == 0 ||
        std::stoul(address.port) > 65535) {
        throw wrong;
    }
    return address;
}

} // namespace rubricon

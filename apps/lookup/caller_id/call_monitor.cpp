#include "lookup/caller_id/call_monitor.h"

#include "lookup/command_line.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace rubricon::lookup {

namespace {

// The fields of a RING line, separated by ";": the line ends with one, so an empty field closes it.
enum RingField : std::size_t { kTime, kEvent, kConnectionId, kCaller, kCalled, kLine, kAfterLast, kRingFields };

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const auto end = line.find(';', from);
        fields.push_back(line.substr(from, end - from));
        if (end == std::string::npos) {
            return fields;
        }
        from = end + 1;
    }
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "dd.mm.yy hh:mm:ss": digits where the pattern has 9.
bool IsMonitorTime(const std::string& text)
{
    constexpr std::string_view pattern = "99.99.99 99:99:99";
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Ring> ReadMonitorLine(const std::string& line)
{
    std::string text = line;
    if (text.ends_with('\r')) {
        text.pop_back();
    }
    const auto fields = Fields(text);
    if (fields.size() != kRingFields || !fields[kAfterLast].empty() || fields[kEvent] != "RING" ||
        !IsMonitorTime(fields[kTime]) || !AllDigits(fields[kConnectionId])) {
        return std::nullopt;
    }
    // Whatever the caller field holds, a call came in: it is told, and the number judged by whoever looks it up.
    return Ring {fields[kTime], fields[kCaller]};
}

MonitorAddress ParseMonitorAddress(const std::string& text)
{
    const std::string wrong = "HOST[:PORTA] del monitor delle chiamate non valido: " + text;
    MonitorAddress address {text, "1012"};
    const auto colon = text.rfind(':');
    const auto bracket = text.rfind(']');
    if (text.starts_with('[')) {
        if (bracket == std::string::npos || (bracket + 1 != text.size() && text[bracket + 1] != ':')) {
            throw UsageError(wrong);
        }
        address.host = text.substr(1, bracket - 1);
        if (bracket + 1 != text.size()) {
            address.port = text.substr(bracket + 2);
        }
    } else if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        address.port = text.substr(colon + 1);
        // An IPv6 address goes in brackets, or its last group would pass for the port.
        if (address.host.find(':') != std::string::npos) {
            throw UsageError(wrong);
        }
    }
    if (address.host.empty() || !AllDigits(address.port) || address.port.size() > 5 || std::stoul(address.port) == 0 ||
        std::stoul(address.port) > 65535) {
        throw UsageError(wrong);
    }
    return address;
}

} // namespace rubricon::lookup

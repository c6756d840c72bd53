/*
 * Turns one line of the call monitor into a typed event, or into nothing when the line has another
 * form. The line is cut at its semicolons, the time, the id and the closing separator are checked,
 * and the event's name then picks the form that fixes how many fields there must be. Only after
 * that count is confirmed are the fields read by position.
 */
#include "engine/calls/monitor_event.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace rubricon {

namespace {

// Keeps empty fields, so a closing semicolon yields a last empty one: "a;b;" gives "a", "b" and
// "". An empty line gives one empty field.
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
        // Only the shape counts: the ranges of day, month and hour are not checked.
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

struct EventForm {
    std::string_view name;
    MonitorEvent::Kind kind;
    // Fields between the time and the closing empty one, the event's name included.
    std::size_t fields;
};

// A RING line splits into 7 fields: the time, these 5 and the closing empty one.
constexpr EventForm kForms[] = {
    {"RING", MonitorEvent::Kind::ring, 5},
    {"CALL", MonitorEvent::Kind::call, 6},
    {"CONNECT", MonitorEvent::Kind::connect, 4},
    {"DISCONNECT", MonitorEvent::Kind::disconnect, 3},
};

} // namespace

std::optional<MonitorEvent> ReadMonitorEvent(const std::string& line)
{
    std::string text = line;
    if (text.ends_with('\r')) {
        text.pop_back();
    }
    const auto fields = Fields(text);
    // The size is tested first because the indexes after it rely on it.
    if (fields.size() < 4 || !IsMonitorTime(fields[0]) || !AllDigits(fields[2]) || !fields.back().empty()) {
        return std::nullopt;
    }
    const auto form =
        std::find_if(std::begin(kForms), std::end(kForms), [&](const EventForm& f) { return f.name == fields[1]; });
    // The time, the form's fields, and the empty one after the closing separator.
    if (form == std::end(kForms) || fields.size() != form->fields + 2) {
        return std::nullopt;
    }
    MonitorEvent event;
    event.kind = form->kind;
    event.time = fields[0];
    event.connectionId = fields[2];
    switch (event.kind) {
    case MonitorEvent::Kind::ring:
        event.number = fields[3];
        event.ownNumber = fields[4];
        break;
    case MonitorEvent::Kind::call:
        // Field 3, the extension, is passed over here and for connect.
        event.ownNumber = fields[4];
        event.number = fields[5];
        break;
    case MonitorEvent::Kind::connect: event.number = fields[4]; break;
    case MonitorEvent::Kind::disconnect:
        // A duration beyond any call's is no duration at all.
        if (!AllDigits(fields[3]) || fields[3].size() > 9) {
            return std::nullopt;
        }
        // Nine digits at most fit even a 32-bit long, so stol cannot throw.
        event.durationSeconds = std::stol(fields[3]);
        break;
    }
    return event;
}

} // namespace rubricon

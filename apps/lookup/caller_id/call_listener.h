#pragma once

#include "lookup/lookups/caller_lookup.h"

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// Shows a notification (title, body in UTF-8); returns why it could not.
using NotifyFunction = std::function<std::optional<std::string>(const std::string& title, const std::string& body)>;

// Where ascolta writes; calls looked up at once each get their lines out whole.
struct ListenerOutput {
    bool json = false;
    std::ostream& out;
    std::ostream& err;
    std::mutex writing {};
};

// Runs a caller's lookup, beside the others or at once.
using StartLookup = std::function<void(std::function<void()> lookup)>;

// What ascolta does with one line of the call monitor: an incoming call is
// told at once as time, number, "squilla" and what the number itself says
// (its district, "cellulare", "Numero nascosto"), between tabs; then, from
// start, the line of its lookup: time, number and name between tabs. With
// json each of them is one JSON object, the ring's with "squillo": true.
// With notify the name is also shown on the desktop, just before its line.
// An Italian number is looked up; a withheld, foreign or unusable one, and
// one without a holder, is printed with the name "sconosciuto". Every other
// line is ignored. Without look the number is told but not looked up.
// Safe to run for several lines at once.
void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify,
                       ListenerOutput& output, const StartLookup& start);

// notify, but a failure is returned only once until a notification is shown
// again: a desktop without a notification service is told once, not at every
// call. Safe to call from several threads.
NotifyFunction ToldOnce(const NotifyFunction& notify);

} // namespace rubricon::lookup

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

// What ascolta does with one line of the call monitor: every incoming call
// is printed as time, number and name between tabs, or as one JSON object;
// with notify it is also shown on the desktop, just before it is printed.
// An Italian number is looked up; a withheld, foreign or unusable one, and
// one without a holder, is printed with the name "sconosciuto". Every other
// line is ignored. Without look the number is told but not looked up.
// Safe to run for several lines at once.
void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify,
                       ListenerOutput& output);

// notify, but a failure is returned only once until a notification is shown
// again: a desktop without a notification service is told once, not at every
// call. Safe to call from several threads.
NotifyFunction ToldOnce(const NotifyFunction& notify);

} // namespace rubricon::lookup

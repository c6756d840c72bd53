#pragma once

#include "lookup/lookups/caller_lookup.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// Shows a notification (title, body in UTF-8); returns why it could not.
using NotifyFunction = std::function<std::optional<std::string>(const std::string& title, const std::string& body)>;

// What ascolta does with one line of the call monitor: every incoming call
// is printed as time, number and name between tabs, or as one JSON object;
// with notify it is also shown on the desktop. An Italian number is looked
// up; a withheld, foreign or unusable one, and one without a holder, is
// printed with the name "sconosciuto". Every other line is ignored.
void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify, bool json,
                       std::ostream& out, std::ostream& err);

// notify, but a failure is returned only once until a notification is shown
// again: a desktop without a notification service is told once, not at every call.
NotifyFunction ToldOnce(const NotifyFunction& notify);

} // namespace rubricon::lookup

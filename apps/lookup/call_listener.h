#pragma once

#include "lookup/caller_lookup.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// Shows a notification (title, body in UTF-8); returns why it could not.
using NotifyFunction = std::function<std::optional<std::string>(const std::string& title, const std::string& body)>;

// What ascolta does with one line of the call monitor: an incoming call
// with a caller number is looked up and printed as time, number and name
// (or "sconosciuto") between tabs, or as one JSON object; with notify it is
// also shown on the desktop. Every other line is ignored.
void HandleMonitorLine(const std::string& line, const LookFunction& look, const NotifyFunction& notify, bool json,
                       std::ostream& out, std::ostream& err);

} // namespace rubricon::lookup

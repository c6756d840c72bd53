#pragma once

#include "lookup/caller_id/call_monitor.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// The wait before the next attempt after a refused or dropped connection:
// one second, then twice the last, up to a minute.
std::chrono::seconds NextBackOff(std::chrono::seconds last);

// Reads the call monitor at address line by line, for ever: a refused or
// dropped connection is tried again after the back-off, which starts over
// once a connection is up. Each line goes to onLine without its end;
// losing and finding the monitor is told on err.
[[noreturn]] void FollowCallMonitor(const MonitorAddress& address,
                                    const std::function<void(const std::string&)>& onLine, std::ostream& err);

} // namespace rubricon::lookup

#pragma once

#include "engine/calls/monitor_address.h"

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// Reads the call monitor at address line by line, for ever, as the engine's
// MonitorFollower does; each line goes to onLine without its end, and
// losing and finding the monitor is told on err while holding writing.
void FollowCallMonitor(const MonitorAddress& address, const std::function<void(const std::string&)>& onLine,
                       std::ostream& err, std::mutex& writing);

} // namespace rubricon::lookup

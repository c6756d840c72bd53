#pragma once

#include "engine/calls/monitor_address.h"

#include <string>

namespace rubricon::lookup {

// "HOST[:PORT]" of the monitor as ascolta's argument; throws UsageError for an address of another form.
MonitorAddress ParseMonitorAddress(const std::string& text);

} // namespace rubricon::lookup

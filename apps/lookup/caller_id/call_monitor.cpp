/*
 * Reads a monitor address through ReadMonitorAddress and turns its Error into a UsageError with
 * the same text.
 */
#include "lookup/caller_id/call_monitor.h"

#include "engine/text/errors.h"
#include "lookup/command_line.h"

namespace rubricon::lookup {

MonitorAddress ParseMonitorAddress(const std::string& text)
{
    try {
        return ReadMonitorAddress(text);
    } catch (const Error& wrong) {
        throw UsageError(wrong.what());
    }
}

} // namespace rubricon::lookup

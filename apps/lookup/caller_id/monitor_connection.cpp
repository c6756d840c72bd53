/*
 * Passes the monitor's lines to onLine and turns the follower's status changes into Italian
 * messages on err. FollowCallMonitor builds the follower and runs it on the caller's thread. Each
 * status passes through a lambda that takes the writing mutex before TellStatus writes. onLine is
 * handed over without that lock, so a callback that shares err must take it itself.
 */
#include "lookup/caller_id/monitor_connection.h"

#include "engine/calls/monitor_follower.h"
#include "lookup/output/system_text.h"

namespace rubricon::lookup {

namespace {

constexpr const char* kSelf = "rubricon-lookup ascolta: ";

void TellStatus(const MonitorAddress& address, const MonitorStatus& status, std::ostream& err)
{
    const std::string where = address.host + ":" + address.port;
    switch (status.kind) {
    case MonitorStatus::Kind::connected: err << kSelf << "in ascolto su " << where << "\n"; break;
    case MonitorStatus::Kind::unreachable:
        err << kSelf << where << " non risponde (" << SystemErrorText(status.error) << ")\n";
        break;
    case MonitorStatus::Kind::lineTooLong:
        // The limit is in bytes; the whole-number division drops any part of a KB.
        err << kSelf << "il monitor delle chiamate ha mandato una riga di oltre " << kLongestMonitorLine / 1024
            << " KB: connessione chiusa\n";
        break;
    case MonitorStatus::Kind::dropped:
        err << kSelf << "connessione interrotta (" << SystemErrorText(status.error) << ")\n";
        break;
    case MonitorStatus::Kind::waiting: err << kSelf << "nuovo tentativo tra " << status.wait.count() << " s\n"; break;
    }
    // Flushed at once, so that a status shows even when err is buffered.
    err << std::flush;
}

} // namespace

void FollowCallMonitor(const MonitorAddress& address, const std::function<void(const std::string&)>& onLine,
                       std::ostream& err, std::mutex& writing)
{
    MonitorFollower follower(address, onLine, [&](const MonitorStatus& status) {
        const std::lock_guard lock(writing);
        TellStatus(address, status, err);
    });
    // Nothing stops it: ascolta ends by a signal.
    follower.Run();
}

} // namespace rubricon::lookup

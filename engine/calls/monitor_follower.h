#pragma once

#include "engine/calls/monitor_address.h"

#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace rubricon {

// A line longer than any the router writes ends the connection rather than filling the memory.
inline constexpr std::size_t kLongestMonitorLine = 64 * 1024;

// The wait before the next attempt after a refused or dropped connection:
// one second, then twice the last, up to a minute.
std::chrono::seconds NextBackOff(std::chrono::seconds last);

// What happened to the connection to the monitor.
struct MonitorStatus {
    enum class Kind {
        // Connected; lines follow.
        connected,
        // Not reached: error says why.
        unreachable,
        // A line past kLongestMonitorLine: the connection was closed.
        lineTooLong,
        // The connection ended: error says how.
        dropped,
        // The next attempt comes after wait.
        waiting,
    };
    Kind kind = Kind::connected;
    boost::system::error_code error;
    std::chrono::seconds wait {0};
};

// Follows the call monitor at an address until stopped: each line goes to
// onLine without its end, every change of the connection to onStatus; a
// refused or dropped connection is tried again after the back-off, which
// starts over once the router has spoken. Both are called on Run's thread.
class MonitorFollower {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using StatusHandler = std::function<void(const MonitorStatus& status)>;

    MonitorFollower(MonitorAddress address, LineHandler onLine, StatusHandler onStatus);
    MonitorFollower(const MonitorFollower&) = delete;
    MonitorFollower& operator=(const MonitorFollower&) = delete;
    ~MonitorFollower();

    // Returns only once Stop was called.
    void Run();
    // From any thread; Run returns soon after, without another call of the handlers.
    void Stop();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace rubricon

#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace rubricon::directory {

// "2026-05-04T10:20:30.123Z GET /api/api.php 200 1.250ms": the time in UTC, the
// method, the route (never a query string: the people looked up are
// personal data), the status and how long the reply took.
std::string RequestLogLine(std::chrono::system_clock::time_point when, std::string_view method, std::string_view route,
                           unsigned status, std::chrono::steady_clock::duration duration);

// One line per request on a stream every thread shares, each line whole.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out) : m_out(out) {}

    void Write(std::string_view method, std::string_view route, unsigned status,
               std::chrono::steady_clock::duration duration);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

} // namespace rubricon::directory

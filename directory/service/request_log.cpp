/*
 * Formats a line for a request and writes it to the shared stream. Write builds the whole line
 * before it takes the mutex, so threads wait for each other only during output.
 */
#include "directory/service/request_log.h"

#include <cstdio>
#include <ctime>

namespace rubricon::directory {

std::string RequestLogLine(std::chrono::system_clock::time_point when, std::string_view method, std::string_view route,
                           unsigned status, std::chrono::steady_clock::duration duration)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch.count() / 1000);
    std::tm utc {};
    // gmtime_r fills the local struct, so threads formatting at once share no result buffer.
    gmtime_r(&seconds, &utc);
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(sinceEpoch.count() % 1000));
    std::string line = text;
    // Method and route go straight into the string, so the 96-byte buffer does not limit their
    // length.
    line.append(method).append(" ").append(route);
    // 1250 microseconds print as 1.250ms: the division gives 1, the remainder 250, padded to three
    // digits.
    std::snprintf(text, sizeof text, " %u %lld.%03lldms", status, static_cast<long long>(microseconds / 1000),
                  static_cast<long long>(microseconds % 1000));
    return line + text;
}

void RequestLog::Write(std::string_view method, std::string_view route, unsigned status,
                       std::chrono::steady_clock::duration duration)
{
    const std::string line = RequestLogLine(std::chrono::system_clock::now(), method, route, status, duration) + "\n";
    const std::lock_guard lock(m_mutex);
    // Flushed at once: the journal shows a request when it is answered, not when a buffer fills.
    m_out << line << std::flush;
}

} // namespace rubricon::directory

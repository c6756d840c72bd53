/*
 * Checks the request log: the form of a line, and that nothing a client sends gets into it beyond
 * a bounded method and the name of a known page. RequestLogLine is tested directly; the other
 * tests send raw requests to a running service that logs into a string stream. They read that
 * stream only after the service has been destroyed, so that its lines are complete and no thread
 * is still writing.
 */
#include "directory/service/request_log.h"

#include "directory/service/directory_server.h"
#include "directory_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

TEST(RequestLogLine, TimeInUtcMethodRouteStatusAndDuration)
{
    // The last 5 milliseconds must show as ".005", padded with zeros.
    const std::chrono::system_clock::time_point when {std::chrono::milliseconds(1'700'000'000'005)};
    EXPECT_EQ(RequestLogLine(when, "GET", "/api/api.php", 200, std::chrono::microseconds(1'234)),
              "2023-11-14T22:13:20.005Z GET /api/api.php 200 1.234ms");
    // Durations stay in milliseconds however long they are: 12,345,678 microseconds is
    // 12345.678ms, not 12 seconds.
    EXPECT_EQ(RequestLogLine(when, "HEAD", "/", 503, std::chrono::microseconds(12'345'678)),
              "2023-11-14T22:13:20.005Z HEAD / 503 12345.678ms");
}

// The people looked up are personal data: whatever a request carries, in its
// query or its path, the log shows only the name of the page it asked for.
TEST(RequestLogTest, OneLinePerRequestWithoutWhoWasLookedUp)
{
    FixtureDatabase database;
    std::ostringstream log;
    struct Case {
        std::string request;
        std::string logged;
    };
    // A path that is no known page, such as a phone number, is logged as "(sconosciuta)", and so
    // is a known path asked with POST. A full URL as target is reduced to its page.
    const std::vector<Case> cases {
        {GetRequest("/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma", true), "GET /api/api.php 200"},
        {GetRequest("/it/italy/Inverse.aspx?qPhone=06+1234567", true), "GET /it/italy/Inverse.aspx 200"},
        {GetRequest("/it/italy/map.aspx?ind=Via%20Roma%2012&cap=00184&loc=Roma", true), "GET /it/italy/map.aspx 200"},
        {GetRequest("/061234567", true), "GET (sconosciuta) 404"},
        {GetRequest("http://127.0.0.1/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12", true),
         "GET /api/api.php 200"},
        {"HEAD /?cognome=Rossi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HEAD / 200"},
        {"POST /api/api.php?s=1&cognome=Rossi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "POST (sconosciuta) 405"},
        {GetRequest("/health"), "GET /health 200"},
    };
    {
        RunningService service(database.Path(), ServiceSettings(kVersionText), 2, log);
        std::string requests;
        for (const Case& c : cases) {
            requests += c.request;
        }
        // All requests go out at once over one connection, and the call returns when the service
        // closes it. The /health request, the only one without `true`, therefore has to stay last.
        SendUntilClosed(service.Port(), requests);
    }
    std::vector<std::string> lines;
    std::istringstream text(log.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // Lines are paired with cases by position, so the log must hold one line per request, in the
    // order they were sent.
    ASSERT_EQ(lines.size(), cases.size()) << log.str();
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.+) \d+\.\d{3}ms)");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, shape));
        EXPECT_EQ(match[1], cases[i].logged);
        // The question mark stands for any leftover of a query, whatever its parameters.
        for (const char* personal : {"Rossi", "Mario", "1234567", "Via", "?", "qPhone"}) {
            EXPECT_EQ(lines[i].find(personal), std::string::npos) << personal;
        }
    }
}

// A method is copied into the log: one longer than any registered method is
// refused, and the log names none.
TEST(RequestLogTest, RefusesAndLogsNoOverlongMethod)
{
    FixtureDatabase database;
    // The limit itself is still allowed: a method of kLongestMethod characters is logged whole
    // with 405, and one character more gives 400 with dashes for method and page.
    const struct {
        std::string method;
        const char* status;
        std::string logged;
    } cases[] = {
        {std::string(kLongestMethod, 'M'), "HTTP/1.1 405 ", std::string(kLongestMethod, 'M') + " (sconosciuta) 405"},
        {std::string(kLongestMethod + 1, 'M'), "HTTP/1.1 400 ", "- - 400"},
        {std::string(8000, 'M'), "HTTP/1.1 400 ", "- - 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.size());
        std::ostringstream log;
        std::string reply;
        {
            RunningService service(database.Path(), ServiceSettings(kVersionText), 2, log);
            reply = SendUntilClosed(service.Port(),
                                    c.method + " / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        }
        EXPECT_TRUE(reply.starts_with(c.status)) << reply;
        const std::string line = log.str();
        ASSERT_TRUE(line.ends_with("ms\n")) << line;
        // Cuts off the time before the first blank and the duration after the last:
        // "2023-11-14T22:13:20.005Z - - 400 0.120ms" leaves "- - 400".
        const std::size_t from = line.find(' ') + 1;
        EXPECT_EQ(line.substr(from, line.rfind(' ') - from), c.logged);
    }
}

} // namespace
} // namespace rubricon::directory::test

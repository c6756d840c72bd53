#pragma once

#include "engine/lookup/lookup_engine.h"

#include "fake_window.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace rubricon::test {

// An engine whose two services are one scripted server on 127.0.0.1, with
// a temporary folder of the test's own.
class FetchFixture : public ::testing::Test {
protected:
    ScopedTempFolder temp {false};
    ScriptedHttpServer server;
    FakeWindow window;
    LookupEngine engine {window, Hosts {server.HostPort(), server.HostPort()}, temp.Path()};

    std::string UrlOf(const std::string& target) const { return "http://" + server.HostPort() + target; }

    // The request exactly as the engine must send it for a direct GET of target.
    std::string ExpectedRequest(const std::string& target, const std::string& cookie = {}) const
    {
        return ExpectedRequestTo(target, server.HostPort(), cookie);
    }

    static std::string ExpectedRequestTo(const std::string& target, const std::string& host,
                                         const std::string& cookie = {})
    {
        return "GET " + target +
               " HTTP/1.1\r\n"
               "Connection: Keep-Alive\r\n"
               "Cache-control: no-cache\r\n"
               "Proxy-Connection: Close\r\n"
               "Host: " +
               host +
               "\r\n"
               "Accept: text/html, */*\r\n"
               "Accept-Encoding: identity\r\n"
               "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.9.0.1) Gecko/2008070208 "
               "Firefox/3.0.1\r\n" +
               (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") + "\r\n";
    }
};

} // namespace rubricon::test

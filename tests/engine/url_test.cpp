#include "engine/http/request.h"
#include "engine/http/url.h"

#include <gtest/gtest.h>

namespace rubricon::http {
namespace {

TEST(ParseUrl, SplitsSchemeHostPortAndTarget)
{
    struct Case {
        const char* text;
        std::string scheme, host;
        int port;
        std::string pathAndQuery;
    };
    const Case cases[] = {
        {"http://www.example.it/it/italy/Inverse.aspx?qPhone=02+1234567", "http", "www.example.it", 80,
         "/it/italy/Inverse.aspx?qPhone=02+1234567"},
        {"HTTP://Host:8631/api/api.php?s=1&cognome=De+Luca#frag", "http", "Host", 8631,
         "/api/api.php?s=1&cognome=De+Luca"},
        {"http://host", "http", "host", 80, "/"},
        {"http://host?x=1", "http", "host", 80, "/?x=1"},
        {"http://user:secret@host:81/p", "http", "host", 81, "/p"},
        {"http://[::1]:8080/p", "http", "[::1]", 8080, "/p"},
        {"https://host/p", "https", "host", 443, "/p"},
        {"https://host:8443/p", "https", "host", 8443, "/p"},
        {"http://host/San+Don\xE0 di Piave", "http", "host", 80, "/San+Don\xE0 di Piave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = ParseUrl(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->pathAndQuery, c.pathAndQuery);
    }
}

TEST(ParseUrl, RefusesWhatCannotBeFetched)
{
    const char* refused[] = {"",
                             "host/path",
                             "http:/host",
                             "http://",
                             "http://:80/",
                             "http://host:0/",
                             "http://host:65536/",
                             "http://host:8a/",
                             "http://ho st/",
                             "http://h:8pr:98/",
                             "http://[::1/",
                             "://host"};
    for (const char* text : refused) {
        EXPECT_FALSE(ParseUrl(text).has_value()) << text;
    }
}

TEST(ResolveReference, FollowsTheStandardResolution)
{
    const Url base = *ParseUrl("http://a:81/b/c/d;p?q");
    struct Case {
        const char* reference;
        std::string expected; // host:port + target, or "" for a refused reference
    };
    const Case cases[] = {
        {"g", "a:81/b/c/g"},
        {"./g", "a:81/b/c/g"},
        {"g/", "a:81/b/c/g/"},
        {"/g", "a:81/g"},
        {"//other/g", "other/g"},
        {"?y", "a:81/b/c/d;p?y"},
        {"g?y", "a:81/b/c/g?y"},
        {"#s", "a:81/b/c/d;p?q"},
        {"", "a:81/b/c/d;p?q"},
        {".", "a:81/b/c/"},
        {"./", "a:81/b/c/"},
        {"..", "a:81/b/"},
        {"../g", "a:81/b/g"},
        {"../..", "a:81/"},
        {"../../g", "a:81/g"},
        {"../../../g", "a:81/g"},
        {"../../../../g", "a:81/g"},
        {"/./g", "a:81/g"},
        {"/../g", "a:81/g"},
        {"g.", "a:81/b/c/g."},
        {"..g", "a:81/b/c/..g"},
        {"./../g", "a:81/b/g"},
        {"g/./h", "a:81/b/c/g/h"},
        {"g/../h", "a:81/b/c/h"},
        {"http://x/y/../z?k", "x/z?k"},
        {"http://x:9/", "x:9/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const auto url = ResolveReference(base, c.reference);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(HostHeader(*url) + url->pathAndQuery, c.expected);
    }
    EXPECT_EQ(ResolveReference(base, "https://secure/x")->scheme, "https");
    EXPECT_FALSE(ResolveReference(base, "http://bad host/").has_value());
}

TEST(RequestTarget, EncodesOnlyBytesARequestLineCannotCarry)
{
    const Url url = *ParseUrl("http://host:8631/api/api.php?dove=San+Don\xE0 di\tPiave\x7F&x=%41#f");
    EXPECT_EQ(RequestTarget(url, false), "/api/api.php?dove=San+Don\xE0%20di%09Piave%7F&x=%41");
    EXPECT_EQ(RequestTarget(url, true), "http://host:8631/api/api.php?dove=San+Don\xE0%20di%09Piave%7F&x=%41");
    EXPECT_EQ(RequestTarget(*ParseUrl("http://host:80/p"), true), "http://host/p");
}

TEST(HostHeader, NamesThePortOnlyWhenItIsNotTheSchemesOwn)
{
    EXPECT_EQ(HostHeader(*ParseUrl("http://h:80/")), "h");
    EXPECT_EQ(HostHeader(*ParseUrl("http://h:443/")), "h:443");
    EXPECT_EQ(HostHeader(*ParseUrl("https://h/")), "h");
    EXPECT_EQ(HostHeader(*ParseUrl("https://h:443/")), "h");
    EXPECT_EQ(HostHeader(*ParseUrl("https://h:80/")), "h:80");
    // A scheme-relative redirect keeps the scheme, and with it the scheme's own port.
    EXPECT_EQ(ResolveReference(*ParseUrl("https://a:8443/x"), "//b/y")->port, 443);
}

TEST(BuildGetRequest, SendsTheFixedHeadersInOrder)
{
    const Url url = *ParseUrl("http://dir.example:8631/lastver.txt");
    EXPECT_EQ(BuildGetRequest(url, false, ""),
              "GET /lastver.txt HTTP/1.1\r\n"
              "Connection: Keep-Alive\r\n"
              "Cache-control: no-cache\r\n"
              "Proxy-Connection: Close\r\n"
              "Host: dir.example:8631\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.9.0.1) Gecko/2008070208 Firefox/3.0.1\r\n"
              "\r\n");
    const std::string withCookie = BuildGetRequest(*ParseUrl("http://h/x"), true, "a=1; b=2");
    EXPECT_TRUE(withCookie.starts_with("GET http://h/x HTTP/1.1\r\n"));
    EXPECT_TRUE(withCookie.ends_with("Firefox/3.0.1\r\nCookie: a=1; b=2\r\n\r\n"));
}

TEST(BuildConnectRequest, NamesTheTunnelsEndWithItsPort)
{
    const std::string expectedTail =
        " HTTP/1.1\r\nHost: {A}\r\n"
        "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.9.0.1) Gecko/2008070208 Firefox/3.0.1\r\n"
        "Proxy-Connection: Keep-Alive\r\n\r\n";
    for (const auto& [url, authority] : {std::pair {"https://www.infobel.com/it/italy/x?q=1", "www.infobel.com:443"},
                                         std::pair {"https://[::1]:8443/", "[::1]:8443"}}) {
        SCOPED_TRACE(url);
        std::string expected = "CONNECT " + std::string(authority) + expectedTail;
        expected.replace(expected.find("{A}"), 3, authority);
        EXPECT_EQ(BuildConnectRequest(*ParseUrl(url)), expected);
    }
}

} // namespace
} // namespace rubricon::http

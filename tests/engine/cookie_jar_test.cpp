/*
 * Tests CookieJar the way an HTTP client uses it: Store takes a Set-Cookie value with the URL it
 * was set on, and HeaderFor gives the cookie text for a request to some URL. The first test takes
 * a new jar for each case, so the rules on domain, path, security, expiry and syntax are checked
 * apart. In the other two tests one jar fills up step by step, and order, replacement and limits
 * depend on the steps before.
 */
#include "engine/http/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rubricon::http {
namespace {

// The parse result is dereferenced without a check, so the text has to be a URL that ParseUrl
// accepts.
Url At(const char* text)
{
    return *ParseUrl(text);
}

TEST(CookieJar, SendsCookiesBackByDomainAndPath)
{
    struct Case {
        const char* name;
        const char* setCookie;
        const char* setOn;
        const char* requestTo;
        // Empty when nothing may be sent, whether the cookie was refused on storing or held back
        // for this request.
        std::string expected;
    };
    // A path matches whole folders: a cookie set on /dir/page goes to /dir/other but not to /dirt,
    // and Path=/it covers /it/italy/map.aspx but not /item.
    const Case cases[] = {
        {"same host, default path /", "a=1", "http://site.it/x", "http://site.it/y", "a=1"},
        {"host-only cookie not sent to a subdomain", "a=1", "http://site.it/", "http://www.site.it/", ""},
        {"domain cookie sent to a subdomain", "a=1; Domain=.site.it", "http://www.site.it/", "http://m.site.it/",
         "a=1"},
        {"domain cookie sent to the domain itself", "a=1; domain=site.it", "http://www.site.it/", "http://site.it/",
         "a=1"},
        {"domain of another site refused", "a=1; Domain=other.it", "http://site.it/", "http://other.it/", ""},
        {"suffix that is no parent domain refused", "a=1; Domain=te.it", "http://site.it/", "http://site.it/", ""},
        {"host names compare without case", "a=1", "http://Site.IT/", "http://site.it/", "a=1"},
        {"default path is the request's directory", "a=1", "http://h/dir/page?x", "http://h/dir/other", "a=1"},
        {"default path excludes sibling folders", "a=1", "http://h/dir/page", "http://h/dirt", ""},
        {"explicit path matches below it", "a=1; Path=/it", "http://h/", "http://h/it/italy/map.aspx", "a=1"},
        {"explicit path is no text prefix", "a=1; Path=/it", "http://h/", "http://h/item", ""},
        {"another port is the same host", "a=1", "http://h:81/", "http://h:82/", "a=1"},
        {"secure cookie not sent over http", "a=1; Secure", "http://h/", "http://h/", ""},
        {"secure cookie from https not sent over http", "a=1; secure", "https://h/", "http://h/", ""},
        {"secure cookie sent over https", "a=1; Secure", "https://h/", "https://h/", "a=1"},
        {"plain cookie sent over https too", "a=1", "http://h/", "https://h/", "a=1"},
        {"expired by Max-Age", "a=1; Max-Age=0", "http://h/", "http://h/", ""},
        {"expired by date", "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "http://h/", "http://h/", ""},
        {"future date kept", "a=1; Expires=Fri, 31 Dec 2100 23:59:59 GMT", "http://h/", "http://h/", "a=1"},
        {"far future date kept", "a=1; Expires=Thu, 01 Jan 3970 00:00:03 GMT", "http://h/", "http://h/", "a=1"},
        {"Max-Age wins over Expires", "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60", "http://h/",
         "http://h/", "a=1"},
        {"quoted Set-Cookie2 attributes", "a=\"v\"; Version=\"1\"; Path=\"/\"", "http://h/x/y", "http://h/z",
         "a=\"v\""},
        {"no equals sign ignored", "garbage", "http://h/", "http://h/", ""},
        {"empty value kept", "a=", "http://h/", "http://h/", "a="},
        {"CR in the value ignores the cookie", "a=1\r\nInjected: x", "http://h/", "http://h/", ""},
        {"control character in the name ignores the cookie", "a\x01=1", "http://h/", "http://h/", ""},
        {"tab inside the value kept", "a=1\t2", "http://h/", "http://h/", "a=1\t2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieJar jar;
        jar.Store(c.setCookie, At(c.setOn));
        EXPECT_EQ(jar.HeaderFor(At(c.requestTo)), c.expected);
    }
}

TEST(CookieJar, ReplacesDeletesAndOrdersCookies)
{
    CookieJar jar;
    const Url site = At("http://h/a/b");
    jar.Store("first=1; Path=/", site);
    jar.Store("deep=2; Path=/a", site);
    jar.Store("second=3; Path=/", site);
    // deep was stored second but comes first, because its path /a is longer than /. first and
    // second have equal paths and keep the order in which they were stored.
    EXPECT_EQ(jar.HeaderFor(site), "deep=2; first=1; second=3");

    jar.Store("first=new; Path=/", site);
    // The new value takes the old cookie's place, so first stays ahead of second.
    EXPECT_EQ(jar.HeaderFor(site), "deep=2; first=new; second=3");

    // A Max-Age of zero or less deletes the held cookie of that name and path and stores nothing
    // new.
    jar.Store("deep=gone; Path=/a; Max-Age=-1", site);
    EXPECT_EQ(jar.HeaderFor(site), "first=new; second=3");
}

TEST(CookieJar, BoundsWhatAServerCanMakeItHold)
{
    CookieJar jar;
    const Url site = At("http://h/");
    // The value alone fills kMaxCookieSize, so the name takes the cookie over the limit; it is
    // refused whole, not cut short.
    jar.Store("big=" + std::string(CookieJar::kMaxCookieSize, 'x'), site);
    EXPECT_EQ(jar.HeaderFor(site), "");

    // Offers 50 cookies more than the jar holds. The late ones are turned away and the oldest are
    // kept, which is why the header still starts with c0.
    for (std::size_t i = 0; i < CookieJar::kMaxCookies + 50; ++i) {
        jar.Store("c" + std::to_string(i) + "=1", site);
    }
    const std::string header = jar.HeaderFor(site);
    // Each of these cookies puts one equals sign in the header, so counting the signs counts the
    // cookies.
    EXPECT_EQ(static_cast<std::size_t>(std::count(header.begin(), header.end(), '=')), CookieJar::kMaxCookies);
    EXPECT_TRUE(header.starts_with("c0=1; c1=1"));
    // A cookie already held is still replaced when the store is full.
    jar.Store("c0=2", site);
    EXPECT_TRUE(jar.HeaderFor(site).starts_with("c0=2; c1=1"));
}

} // namespace
} // namespace rubricon::http

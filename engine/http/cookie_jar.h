#pragma once

#include "engine/http/url.h"

#include <string>
#include <string_view>
#include <vector>

namespace rubricon::http {

// The cookies of one fetch: taken from every reply and sent back on the
// later requests of the same fetch by the usual domain and path rules
// (RFC 6265). Nothing outlives the fetch, so nothing expires by the clock
// except what a reply expires at once.
class CookieJar {
public:
    // Bounds on what a server can make the store hold, at what browsers keep.
    static constexpr std::size_t kMaxCookies = 300;
    static constexpr std::size_t kMaxCookieSize = 4096;

    // One Set-Cookie (or Set-Cookie2) value from a reply to requestUrl.
    void Store(std::string_view headerValue, const Url& requestUrl);

    // The Cookie header's value for a request to url; empty when none match.
    std::string HeaderFor(const Url& url) const;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case
        bool hostOnly = true;
        std::string path;
        bool secure = false;
        unsigned long long order = 0;
    };

    std::vector<Cookie> m_cookies;
    unsigned long long m_nextOrder = 0;
};

} // namespace rubricon::http

/*
 * Keeps the cookies that servers set and builds the Cookie header for later requests. Store parses
 * one Set-Cookie value, fills in the domain and path from the request when the header gives none,
 * and then adds, replaces or removes the cookie. HeaderFor picks the stored cookies whose domain,
 * path and secure flag fit a URL. Both sides lower the host and use the same DomainMatches, so a
 * cookie is sent back by the rule that let it in.
 */
#include "engine/http/cookie_jar.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

namespace rubricon::http {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return result;
}

// Set-Cookie2 quotes its attribute values.
std::string_view Unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Takes a bracketed host as IPv6, and digits and dots alone as IPv4.
bool IsIpAddress(std::string_view host)
{
    return host.starts_with("[") ||
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool DomainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain) {
        return true;
    }
    return !IsIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// A prefix counts only up to a slash: "/docs" covers "/docs" and "/docs/a" but not "/docsets".
bool PathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with("/") ||
           requestPath[cookiePath.size()] == '/';
}

// The view points into the Url, which must outlive it.
std::string_view RequestPath(const Url& url)
{
    return std::string_view(url.pathAndQuery).substr(0, url.pathAndQuery.find('?'));
}

// The folder of the request without its last slash: "/a/b" gives "/a", while "/a" and an empty
// path give "/".
std::string DefaultPath(std::string_view requestPath)
{
    const auto lastSlash = requestPath.rfind('/');
    if (!requestPath.starts_with("/") || lastSlash == 0) {
        return "/";
    }
    return std::string(requestPath.substr(0, lastSlash));
}

// Whether an Expires date lies in the past, by the cookie date rules of
// RFC 6265 section 5.1.1; nullopt when the date cannot be read.
std::optional<bool> ExpiresInPast(std::string_view date)
{
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    // The -1 marks a part not yet found; parts still unset at the end fail the range check below.
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    std::size_t i = 0;
    while (i < date.size()) {
        while (i < date.size() && !std::isalnum(static_cast<unsigned char>(date[i])) && date[i] != ':') {
            ++i;
        }
        std::size_t end = i;
        while (end < date.size() && (std::isalnum(static_cast<unsigned char>(date[end])) || date[end] == ':')) {
            ++end;
        }
        // Tokens are runs of letters, digits and colons, so "21-Oct-15" and "21 Oct 15" read
        // alike. Of its numbers, 21 is taken as the day because that is still open, and 15 then
        // becomes the year. Words that are no month, such as the weekday or "GMT", are passed
        // over.
        const std::string token = Lower(date.substr(i, end - i));
        i = end;
        if (token.empty()) {
            continue;
        }
        int a = 0, b = 0, c = 0;
        if (hour < 0 && std::sscanf(token.c_str(), "%d:%d:%d", &a, &b, &c) == 3) {
            hour = a, minute = b, second = c;
        } else if (std::isdigit(static_cast<unsigned char>(token[0]))) {
            int number = 0;
            std::from_chars(token.data(), token.data() + token.size(), number);
            if (day < 0 && token.size() <= 2) {
                day = number;
            } else if (year < 0 && token.size() >= 2 && token.size() <= 4) {
                year = number;
            }
        } else if (month < 0) {
            for (int m = 0; m < 12; ++m) {
                if (token.starts_with(kMonths[m])) {
                    month = m + 1;
                }
            }
        }
    }
    // Two-digit years from 70 on belong to the 1900s, the others to the 2000s: 69 is 2069 and 70
    // is 1970.
    if (year >= 0 && year <= 69) {
        year += 2000;
    } else if (year >= 70 && year <= 99) {
        year += 1900;
    }
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }

    using namespace std::chrono;
    // In seconds: the clock's own nanoseconds overflow for dates a few centuries ahead.
    const sys_seconds when = sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                                      std::chrono::day(static_cast<unsigned>(day))) +
                             hours(hour) + minutes(minute) + seconds(second);
    return when <= time_point_cast<seconds>(system_clock::now());
}

} // namespace

// A header that breaks a rule is dropped without an error, and the jar stays as it was.
void CookieJar::Store(std::string_view headerValue, const Url& requestUrl)
{
    auto pieceEnd = headerValue.find(';');
    const auto pair = headerValue.substr(0, pieceEnd);
    // The first equals sign splits the pair, so the value may contain others.
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    Cookie cookie;
    cookie.name = std::string(TrimBlanks(pair.substr(0, equals)));
    cookie.value = std::string(TrimBlanks(pair.substr(equals + 1)));
    if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > kMaxCookieSize) {
        return;
    }
    // A control character (tab aside) could end the Cookie line it goes back in.
    const auto isControl = [](unsigned char c) { return (c < 32 && c != '\t') || c == 127; };
    if (std::any_of(cookie.name.begin(), cookie.name.end(), isControl) ||
        std::any_of(cookie.value.begin(), cookie.value.end(), isControl)) {
        return;
    }

    const std::string host = Lower(requestUrl.host);
    cookie.domain = host;
    cookie.path = DefaultPath(RequestPath(requestUrl));
    // Kept apart because Max-Age wins over Expires whichever comes first in the header.
    std::optional<bool> expiredByMaxAge;
    std::optional<bool> expiredByDate;

    // Takes one attribute per round; pieceEnd is the semicolon before it, and npos once the last
    // has been read. A repeated attribute overrides the earlier one.
    while (pieceEnd != std::string_view::npos) {
        const auto start = pieceEnd + 1;
        pieceEnd = headerValue.find(';', start);
        const auto attribute =
            headerValue.substr(start, pieceEnd == std::string_view::npos ? pieceEnd : pieceEnd - start);
        const auto attributeEquals = attribute.find('=');
        const std::string name = Lower(TrimBlanks(attribute.substr(0, attributeEquals)));
        const auto value = attributeEquals == std::string_view::npos
                               ? std::string_view()
                               : Unquoted(TrimBlanks(attribute.substr(attributeEquals + 1)));
        if (name == "domain" && !value.empty()) {
            // A leading dot is dropped, so ".example.com" and "example.com" are the same domain.
            // Naming a domain also opens the cookie to the hosts below it.
            cookie.domain = Lower(value.starts_with(".") ? value.substr(1) : value);
            cookie.hostOnly = false;
        } else if (name == "path") {
            cookie.path = value.starts_with("/") ? std::string(value) : DefaultPath(RequestPath(requestUrl));
        } else if (name == "max-age") {
            long long seconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // A value that is not wholly a number is ignored, which leaves the decision to
            // Expires.
            if (error == std::errc() && end == value.data() + value.size()) {
                expiredByMaxAge = seconds <= 0;
            }
        } else if (name == "expires") {
            expiredByDate = ExpiresInPast(value);
        } else if (name == "secure") {
            cookie.secure = true;
        }
    }
    // A site may set cookies only for itself and the domains above it.
    if (!cookie.hostOnly && !DomainMatches(host, cookie.domain)) {
        return;
    }

    // With neither attribute readable the cookie counts as current.
    const bool expired = expiredByMaxAge.value_or(expiredByDate.value_or(false));
    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    if (same != m_cookies.end()) {
        // An expired cookie is how a site deletes one it set before: name, domain and path must
        // all be the same.
        if (expired) {
            m_cookies.erase(same);
        } else {
            // The replacement keeps the old one's place in the order that HeaderFor sends.
            cookie.order = same->order;
            *same = std::move(cookie);
        }
        return;
    }
    // A full jar takes no new cookies, but those it holds can still be replaced or removed above.
    if (!expired && m_cookies.size() < kMaxCookies) {
        cookie.order = m_nextOrder++;
        m_cookies.push_back(std::move(cookie));
    }
}

// Returns the name=value pairs joined by "; ", or an empty string when no cookie fits.
std::string CookieJar::HeaderFor(const Url& url) const
{
    const std::string host = Lower(url.host);
    const auto path = RequestPath(url);
    // Secure cookies go only over https.
    const bool secureRequest = url.scheme == "https";
    std::vector<const Cookie*> matching;
    for (const auto& cookie : m_cookies) {
        // A cookie set without a domain goes back only to the very host that set it.
        const bool hostMatches = cookie.hostOnly ? host == cookie.domain : DomainMatches(host, cookie.domain);
        if (hostMatches && (secureRequest || !cookie.secure) && PathMatches(path, cookie.path)) {
            matching.push_back(&cookie);
        }
    }
    // Longer paths first, then the older cookie first, as browsers send them.
    std::sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size() : a->order < b->order;
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

} // namespace rubricon::http

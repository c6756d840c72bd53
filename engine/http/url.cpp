/*
 * Splits URL text into a Url, resolves redirect targets against the current one, and writes a Url
 * back out as the pieces a request needs. ParseUrl and ResolveReference share FromAuthority, which
 * checks host and port, so a bad address comes back as nullopt. ParseUrl yields a lower-case
 * scheme, a port from 1 to 65535 and a pathAndQuery that begins with "/"; ResolveReference keeps
 * all three for a base that has them. Fragments are dropped on the way in.
 */
#include "engine/http/url.h"

#include <algorithm>
#include <charconv>

namespace rubricon::http {

namespace {

// Changes ASCII letters only, whatever the locale. A lowered scheme lets "HTTPS" match the "https"
// that DefaultPort and Get compare with.
std::string Lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

bool IsSchemeChar(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The scheme's length when text starts with "scheme:", else 0.
std::size_t SchemeLength(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSchemeChar(text[i], i == 0)) {
        ++i;
    }
    return i > 0 && i < text.size() && text[i] == ':' ? i : 0;
}

std::string_view WithoutFragment(std::string_view text)
{
    return text.substr(0, text.find('#'));
}

// Splits "authority[/path...]" (after "//") into its parts.
std::optional<Url> FromAuthority(std::string scheme, std::string_view rest)
{
    rest = WithoutFragment(rest);
    const auto pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view pathAndQuery = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);

    // No credentials are ever sent, so a user part is dropped.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    Url url;
    url.port = DefaultPort(scheme);
    url.scheme = std::move(scheme);
    std::string_view portText;
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets stay in host, as the Host header and Authority need them; WithoutBrackets
        // takes them off for the lookup and TLS.
        url.host = std::string(authority.substr(0, close + 1));
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return std::nullopt;
            }
            portText = after.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        url.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    // A host must fit in a header line and a name lookup as it is; only a
    // bracketed IPv6 literal holds a colon.
    const bool bracketed = url.host.starts_with("[");
    const auto unfit = [bracketed](unsigned char c) { return c <= 32 || c == 127 || (c == ':' && !bracketed); };
    if (url.host.empty() || std::any_of(url.host.begin(), url.host.end(), unfit)) {
        return std::nullopt;
    }
    if (!portText.empty()) {
        int port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The end check refuses "80x" and the range check -1 and 70000; a number too big for int
        // comes back as an error. An empty port, as in "host:", skips this block and keeps the
        // default.
        if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
            return std::nullopt;
        }
        url.port = port;
    }
    url.pathAndQuery =
        pathAndQuery.empty() || pathAndQuery[0] != '/' ? "/" + std::string(pathAndQuery) : std::string(pathAndQuery);
    return url;
}

// RFC 3986, section 5.2.4; ".." above the root removes nothing.
std::string RemoveDotSegments(std::string_view in)
{
    std::string out;
    const auto dropLastSegment = [&out] {
        const auto slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    // Each turn shortens in, so the loop ends. For "/a/b/../c", out grows to "/a/b", "/../" cuts
    // it back to "/a" and leaves "/c", and the result is "/a/c".
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 to pass the segment's own leading slash; from 0 it would find
            // that one and take nothing away.
            const auto next = in.find('/', 1);
            const auto segment = in.substr(0, next);
            out += segment;
            in.remove_prefix(segment.size());
        }
    }
    return out;
}

std::string WithDotSegmentsRemoved(std::string_view pathAndQuery)
{
    // Dots in the query are data: "/a/../b?x=/../y" becomes "/b?x=/../y".
    const auto query = pathAndQuery.find('?');
    const auto path = pathAndQuery.substr(0, query);
    const auto rest = query == std::string_view::npos ? std::string_view() : pathAndQuery.substr(query);
    return RemoveDotSegments(path) + std::string(rest);
}

} // namespace

std::optional<Url> ParseUrl(std::string_view text)
{
    const auto schemeLength = SchemeLength(text);
    if (schemeLength == 0 || text.substr(schemeLength + 1, 2) != "//") {
        return std::nullopt;
    }
    return FromAuthority(Lower(text.substr(0, schemeLength)), text.substr(schemeLength + 3));
}

std::optional<Url> ResolveReference(const Url& base, std::string_view reference)
{
    reference = WithoutFragment(reference);
    if (SchemeLength(reference) > 0) {
        auto url = ParseUrl(reference);
        if (url) {
            url->pathAndQuery = WithDotSegmentsRemoved(url->pathAndQuery);
        }
        return url;
    }
    // Must come before the "/" case, which would take the host for a path.
    if (reference.starts_with("//")) {
        auto url = FromAuthority(base.scheme, reference.substr(2));
        if (url) {
            url->pathAndQuery = WithDotSegmentsRemoved(url->pathAndQuery);
        }
        return url;
    }

    Url url = base;
    const auto baseQuery = base.pathAndQuery.find('?');
    // The query is cut off first, as it may hold slashes: against "/a/b?x=1/2", "c" must resolve
    // in "/a/" and give "/a/c".
    const std::string_view basePath = std::string_view(base.pathAndQuery).substr(0, baseQuery);
    // A bare "#top" also gets here, its fragment already gone: the base comes back, query
    // included.
    if (reference.empty()) {
        return url;
    }
    if (reference.starts_with("?")) {
        url.pathAndQuery = std::string(basePath) + std::string(reference);
    } else if (reference.starts_with("/")) {
        url.pathAndQuery = WithDotSegmentsRemoved(reference);
    } else {
        // A relative path is taken from the directory of the current path.
        const auto directory = basePath.substr(0, basePath.rfind('/') + 1);
        url.pathAndQuery = WithDotSegmentsRemoved(std::string(directory) + std::string(reference));
    }
    return url;
}

std::string RequestTarget(const Url& url, bool throughProxy)
{
    std::string raw;
    if (throughProxy) {
        raw = url.scheme + "://" + HostHeader(url);
    }
    raw += url.pathAndQuery;

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(raw.size());
    // The unsigned type matters: as a signed char, a byte above 127 would be negative, pass for a
    // control character and index kHex below zero. A space, 0x20, becomes "%20"; an existing "%"
    // stays, so nothing is escaped twice.
    for (unsigned char c : raw) {
        if (c <= 32 || c == 127) {
            target += '%';
            target += kHex[c >> 4];
            target += kHex[c & 15];
        } else {
            target += static_cast<char>(c);
        }
    }
    return target;
}

int DefaultPort(const std::string& scheme)
{
    return scheme == "https" ? 443 : 80;
}

std::string HostHeader(const Url& url)
{
    // The comparison is with the default of the URL's own scheme, so http on port 443 keeps its
    // ":443".
    return url.port == DefaultPort(url.scheme) ? url.host : Authority(url);
}

std::string Authority(const Url& url)
{
    return url.host + ":" + std::to_string(url.port);
}

std::string WithoutBrackets(const std::string& host)
{
    // "[::1]" becomes "::1"; a plain name, or "[]", comes back as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

} // namespace rubricon::http

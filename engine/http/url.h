#pragma once

#include <optional>
#include <string>
#include <string_view>

// URLs as this program's requests carry them: raw Windows-1252 bytes and
// blanks may stand in the path and query, which general URL parsers refuse.
namespace rubricon::http {

struct Url {
    std::string scheme; // lower case
    std::string host;
    int port = 80; // 443 for https when the URL names none
    std::string pathAndQuery; // from the first "/" after the host, without any "#" part; at least "/"
};

// scheme://[user@]host[:port][/path][?query][#fragment]; nullopt when there
// is no scheme or no host, a host with a blank, a control character or (but
// in an IPv6 literal's brackets) a colon, or a port that is not a number
// from 1 to 65535.
std::optional<Url> ParseUrl(std::string_view text);

// Resolves a Location header against the URL of the request that got it,
// with "." and ".." segments applied (RFC 3986, section 5.2).
std::optional<Url> ResolveReference(const Url& base, std::string_view reference);

// The request target: origin form on a direct connection, absolute form
// through a proxy. Bytes that a request line cannot carry (controls, blank,
// DEL) are percent-encoded; every other byte goes out as it is.
std::string RequestTarget(const Url& url, bool throughProxy);

// The scheme's own port: 443 for https, 80 for anything else.
int DefaultPort(const std::string& scheme);

// The Host header's value: the port only when it is not the scheme's own.
std::string HostHeader(const Url& url);

// "host:port" as a CONNECT request names the end of its tunnel.
std::string Authority(const Url& url);

// The host as a name lookup and a certificate check take it: an IPv6
// literal without the brackets that a URL puts around it.
std::string WithoutBrackets(const std::string& host);

} // namespace rubricon::http

/*
 * Builds the two request texts as plain strings, each ended by the blank line that closes a
 * header.
 */
#include "engine/http/request.h"

namespace rubricon::http {

std::string BuildGetRequest(const Url& url, bool throughProxy, const std::string& cookie)
{
    std::string request = "GET " + RequestTarget(url, throughProxy) + " HTTP/1.1\r\n";
    request += "Connection: Keep-Alive\r\n";
    request += "Cache-control: no-cache\r\n";
    request += "Proxy-Connection: Close\r\n";
    // HostHeader adds the port only when it is not the scheme's own.
    request += "Host: " + HostHeader(url) + "\r\n";
    request += "Accept: text/html, */*\r\n";
    // ReadBody hands bytes on with no content decoding, so the server is asked not to compress.
    request += "Accept-Encoding: identity\r\n";
    request += std::string("User-Agent: ") + kUserAgent + "\r\n";
    if (!cookie.empty()) {
        request += "Cookie: " + cookie + "\r\n";
    }
    request += "\r\n";
    return request;
}

std::string BuildConnectRequest(const Url& url)
{
    // ParseUrl lets no blank or control character into a host.
    const std::string authority = Authority(url);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nUser-Agent: " + kUserAgent +
           "\r\nProxy-Connection: Keep-Alive\r\n\r\n";
}

} // namespace rubricon::http

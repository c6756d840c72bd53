#include "engine/http/request.h"

namespace rubricon::http {

std::string BuildGetRequest(const Url& url, bool throughProxy, const std::string& cookie)
{
    std::string request = "GET " + RequestTarget(url, throughProxy) + " HTTP/1.1\r\n";
    request += "Connection: Keep-Alive\r\n";
    request += "Cache-control: no-cache\r\n";
    request += "Proxy-Connection: Close\r\n";
    request += "Host: " + HostHeader(url) + "\r\n";
    request += "Accept: text/html, */*\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += std::string("User-Agent: ") + kUserAgent + "\r\n";
    if (!cookie.empty())
        request += "Cookie: " + cookie + "\r\n";
    request += "\r\n";
    return request;
}

} // namespace rubricon::http

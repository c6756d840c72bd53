#pragma once

#include "engine/http/url.h"

#include <string>

namespace rubricon::http {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.9.0.1) Gecko/2008070208 Firefox/3.0.1";

// The GET request exactly as it goes on the wire: the headers in their
// fixed order and spelling, the Cookie header only when cookie is not empty.
std::string BuildGetRequest(const Url& url, bool throughProxy, const std::string& cookie);

// The request that asks a proxy for a tunnel to url's host and port, inside
// which TLS then runs: nothing of the GET, its cookies included, goes in it.
std::string BuildConnectRequest(const Url& url);

} // namespace rubricon::http

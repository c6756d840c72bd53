#pragma once

#include "engine/http/fetch_failure.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace rubricon::http {

// Why a GET failed: what() in the library's own words, Failure() sorted for people.
class FetchError : public std::runtime_error {
public:
    explicit FetchError(FetchFailure failure) : std::runtime_error(failure.technical), m_failure(std::move(failure)) {}
    const FetchFailure& Failure() const noexcept { return m_failure; }

private:
    FetchFailure m_failure;
};

struct ProxyAddress {
    std::string host;
    int port = 0;
};

// The windows take no input while a fetch runs, so every fetch must end on
// its own, whatever the server does.
struct GetLimits {
    std::chrono::milliseconds resolve {10000};
    std::chrono::milliseconds connect {5000};
    // Longest wait for the next bytes of a reply, or for sending the request.
    std::chrono::milliseconds idle {30000};
    // The whole exchange, redirects included.
    std::chrono::milliseconds whole {60000};
    std::uint32_t headerLimit = 256 * 1024;
    std::uint64_t bodyLimit = 256ull * 1024 * 1024;
    int maxRedirects = 14;
};

using BodySink = std::function<void(const char* data, std::size_t size)>;

// One HTTP/1.1 GET of url, following redirects with a cookie store of its
// own, directly or through proxy. The body of the final 2xx reply is handed
// to sink as it arrives, in blocks of 64 KiB and a last one with the rest;
// any other outcome throws FetchError (or whatever sink throws). Blocks until
// the exchange has ended.
void Get(const std::string& url, const std::optional<ProxyAddress>& proxy, const BodySink& sink,
         const GetLimits& limits = {});

} // namespace rubricon::http

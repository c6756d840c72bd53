/*
 * Decides whether a refused fetch was aimed at the directory service on this machine, by parsing
 * both the fetched URL and the service's address and comparing the parts.
 */
#include "lookup/lookups/local_service_hint.h"

#include "engine/http/url.h"
#include "engine/lookup/hosts.h"

#include <string_view>

namespace rubricon::lookup {

namespace {

// Looks at the text alone and resolves no name; the IPv6 address matches with or without its URL
// brackets.
bool IsLoopbackHost(std::string_view host)
{
    return host == "localhost" || host.starts_with("127.") || host == "[::1]" || host == "::1";
}

} // namespace

std::optional<std::string> LocalServiceHint(const FetchFailure& failure, const std::string& directoryHost,
                                            bool throughProxy)
{
    // Through a proxy, the refusal may be the proxy's own.
    if (failure.kind != FetchFailureKind::refused || throughProxy) {
        return std::nullopt;
    }
    const auto asked = http::ParseUrl(failure.url);
    const auto service = http::ParseUrl(ServiceAddress(directoryHost) + "/");
    // The path is not compared, so any page of the service matches, while a refusal on another
    // port gives no hint.
    if (!asked || !service || asked->host != service->host || asked->port != service->port ||
        !IsLoopbackHost(service->host)) {
        return std::nullopt;
    }
    return "il servizio elenchi locale (" + directoryHost +
           ") non \xE8 in esecuzione: avviarlo con \xABsudo systemctl start rubricon-directory\xBB, "
           "o con \xABrubricon-directory serve\xBB da una copia compilata";
}

} // namespace rubricon::lookup

#include "lookup/lookups/proxy_cause.h"

namespace rubricon::lookup {

namespace {

// Statuses that a proxy sends for itself: it wants credentials, or could not reach the site.
bool IsProxysOwnStatus(unsigned status)
{
    return status == 407 || status == 502 || status == 503 || status == 504;
}

} // namespace

std::string ProxyCauseText(const FetchFailure& failure, const std::string& proxy)
{
    // Through a proxy, the program connects to nothing else: a failure to connect is the proxy's.
    switch (failure.kind) {
    case FetchFailureKind::refused: return "il proxy " + proxy + " ha rifiutato la connessione";
    case FetchFailureKind::unreachable: return "proxy " + proxy + " non raggiungibile";
    case FetchFailureKind::hostNotFound: return "nome del proxy " + proxy + " sconosciuto";
    case FetchFailureKind::tunnelRefused:
        return "il proxy " + proxy + " ha rifiutato il tunnel verso " + failure.host + " (risposta " +
               std::to_string(failure.status) + ")";
    case FetchFailureKind::httpStatus:
        if (IsProxysOwnStatus(failure.status)) {
            return "il proxy " + proxy + " ha risposto " + std::to_string(failure.status);
        }
        break;
    default: break;
    }
    return FetchFailureText(failure) + " (attraverso il proxy " + proxy + ")";
}

} // namespace rubricon::lookup

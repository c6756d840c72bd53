#pragma once

#include "engine/http/fetch_failure.h"

#include <string>

namespace rubricon::lookup {

// The cause of a fetch through the proxy (HOST:PORT as given), naming the
// proxy when the failure is the proxy's own: refused, unreachable, unknown,
// a refused tunnel, or one of the statuses that a proxy answers for itself
// (407, 502, 503, 504).
// Any other cause says it went through the proxy. Windows-1252.
std::string ProxyCauseText(const FetchFailure& failure, const std::string& proxy);

} // namespace rubricon::lookup

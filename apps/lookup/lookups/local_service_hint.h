#pragma once

#include "engine/http/fetch_failure.h"

#include <optional>
#include <string>

namespace rubricon::lookup {

// When a fetch was refused by the directory service on this very machine,
// the service is simply not running: says so and how to start it
// (Windows-1252). Nothing for a remote service or a fetch through a proxy.
std::optional<std::string> LocalServiceHint(const FetchFailure& failure, const std::string& directoryHost,
                                            bool throughProxy);

} // namespace rubricon::lookup

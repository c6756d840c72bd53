#pragma once

#include "engine/hosts.h"

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::lookup {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitError = 1;
// A reverse lookup whose page holds no result that the reader recognises.
inline constexpr int kExitNoResult = 3;

// Runs one rubricon-lookup command line against the given services and
// returns the exit status.
int RunLookup(const std::vector<std::string>& arguments, const Hosts& hosts, std::ostream& out, std::ostream& err);

} // namespace rubricon::lookup

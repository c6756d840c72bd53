#pragma once

#include "engine/lookup/hosts.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace rubricon::lookup {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
// A reverse lookup whose page holds no result that the reader recognises.
inline constexpr int kExitNoResult = 3;
// A lookup that did not end within --limite.
inline constexpr int kExitTimedOut = 4;

// Runs one rubricon-lookup command line against the given services and
// returns the exit status; numeri and agi read standard input from in.
int RunLookup(const std::vector<std::string>& arguments, const Hosts& hosts, std::istream& in, std::ostream& out,
              std::ostream& err);

} // namespace rubricon::lookup

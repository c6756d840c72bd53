#pragma once

#include "engine/hosts.h"

#include <ostream>
#include <string>
#include <vector>

namespace rubricon::lookup {

// Runs one rubricon-lookup command line against the given services and
// returns the exit status: 0 on success, 1 on any error.
int RunLookup(const std::vector<std::string>& arguments, const Hosts& hosts, std::ostream& out, std::ostream& err);

} // namespace rubricon::lookup

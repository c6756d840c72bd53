#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace rubricon::lookup {

// Members keep the order they were added in.
using Json = nlohmann::ordered_json;

// The value on one line, as every JSON output of rubricon-lookup has it:
// ", " between members and items, ": " after a name, and besides what JSON
// requires DEL and the C1 controls escaped, so that no terminal obeys them.
// Strings are UTF-8; a byte that is not is shown as U+FFFD.
std::string JsonText(const Json& value);

} // namespace rubricon::lookup

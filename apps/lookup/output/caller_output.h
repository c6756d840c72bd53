#pragma once

#include "lookup/lookups/caller_lookup.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/json_text.h"

#include <optional>
#include <string>
#include <vector>

// What numeri and ascolta print for each caller.
namespace rubricon::lookup {

// The fields (Windows-1252) joined by tabs into one UTF-8 line with its end;
// tabs and line ends within a field become blanks, other control characters "?".
std::string TabLine(const std::vector<std::string>& fields);

// leading, then the holder's members or "errore" (and "dettaglio"), then
// "tipo" and "distretto" when the number was understood.
Json CallerObject(Json leading, const CallerAnswer& answer, const std::optional<WholeNumber>& whole);

} // namespace rubricon::lookup

#pragma once

#include "lookup/lookups/caller_lookup.h"

#include <istream>
#include <ostream>

namespace rubricon::lookup {

// Looks up every whole number of in, one a line (blank lines skipped), and
// writes one line per number to out: number, name and town between tabs,
// or with json one object per line with the number as given under
// "ingresso". A failed line says why on err (in JSON under "errore") and
// the next goes on. Returns 0 when every number found its holder, else 3.
// With progress, err counts the numbers done as they go.
int RunNumberList(const LookFunction& look, std::istream& in, std::ostream& out, std::ostream& err, bool json,
                  bool progress);

} // namespace rubricon::lookup

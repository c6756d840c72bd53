#pragma once

#include "lookup/lookups/caller_lookup.h"

#include <istream>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// The name (Windows-1252) as one AGI argument in UTF-8: control characters
// dropped, cut to 50 characters, quotes and backslashes escaped, in quotes.
std::string AgiQuotedName(const std::string& name);

// One Asterisk Gateway Interface run: reads the agi_ variables up to the
// blank line, looks agi_callerid up and, when a holder's name is found,
// sets CALLERID(name) and checks Asterisk's "200 result=1". A withheld
// caller ("anonymous", "unknown", "private", "restricted" or none) is not
// looked up, nor is one whose agi_calleridname already holds a name, unless
// replaceName. In every other case the caller ID stays as it is; why goes to
// err only, since Asterisk reads out as commands.
void RunAgi(const LookFunction& look, bool replaceName, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace rubricon::lookup

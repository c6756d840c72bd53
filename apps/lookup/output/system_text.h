#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace rubricon::lookup {

// Whether the user reads messages in Italian: the first of LC_ALL,
// LC_MESSAGES and LANG that is set names an Italian locale.
bool UserReadsItalian();

// The system's words for an error, in UTF-8: in Italian from the program's
// own table when the user reads Italian (the system's catalogue may not be
// installed), else as the system gives them.
std::string SystemErrorText(const boost::system::error_code& error);
// The same for an errno value.
std::string ErrnoText(int errorNumber);

} // namespace rubricon::lookup

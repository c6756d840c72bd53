#pragma once

#include <stdexcept>

namespace rubricon {

// A command line that asks for nothing the program does; the message says
// what is wrong, in Italian. Both programs end with status 2 on it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace rubricon

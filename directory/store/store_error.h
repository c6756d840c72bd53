#pragma once

#include "engine/text/errors.h"

namespace rubricon::directory {

// A failure of the database itself (missing, locked, damaged, unreachable);
// the service answers it with its out-of-service reply.
class StoreError : public Error {
public:
    using Error::Error;
};

} // namespace rubricon::directory

/*
 * Rethrows the stored exception with its own type; returns when none is held.
 */
#include "engine/lookup/directory_list.h"

namespace rubricon {

void DirectoryList::ThrowFailure() const
{
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace rubricon

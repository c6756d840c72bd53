#pragma once

#include <exception>
#include <string>

namespace rubricon {

// What a search of the directory came to: the list to show and, when the
// reply was a reserved word or could not be read, the error to report once
// the list is shown. A reply that could not be read leaves the list empty.
struct DirectoryList {
    std::string text;
    std::exception_ptr failure;

    // Throws the failure, if there is one.
    void ThrowFailure() const;
};

} // namespace rubricon

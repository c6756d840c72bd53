#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rubricon {

// What a directory reply comes to: the list text, and the error to report
// once the list is shown, when the reply is one of the reserved words.
struct DirectoryReply {
    std::string listText;
    std::optional<std::string> failure;
    // The failure is that nothing matched.
    bool nothingFound = false;
};

DirectoryReply ReadDirectoryReply(std::string_view reply);

} // namespace rubricon

#pragma once

#include "engine/contact.h"

#include <optional>
#include <string>
#include <string_view>

namespace rubricon {

// What a reverse-lookup page holds. The phone is not on the page: it stays
// empty for the caller to fill with the number as typed.
struct ReversePage {
    Contact contact;
    // Whether the page held the name or the address marker: a page with
    // neither is no contact, though it shows as an empty card.
    bool hadResult = false;
};

// Cuts the contact out of a page whose line ends are already gone; mapBase
// goes before the map query. Throws Error when the site says the number is
// not listed; missing or misplaced markers give empty or shifted values.
ReversePage ReadReversePage(std::string_view page, std::string_view mapBase);

// What a directory reply comes to: the list text, and the error to report
// once the list is shown, when the reply is one of the reserved words.
struct DirectoryReply {
    std::string listText;
    std::optional<std::string> failure;
};

DirectoryReply ReadDirectoryReply(std::string_view reply);

// The file a fetch left at path, as one text without CR or LF up to a
// Ctrl-Z; the file is closed and deleted whatever the reading came to.
// Throws IoError: after a failed open the close fails too, its error
// replaces the open's and nothing is deleted.
std::string TakeReplyFile(const std::string& path);

} // namespace rubricon

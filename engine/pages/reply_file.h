#pragma once

#include <string>

namespace rubricon {

// The file a fetch left at path, as one text without CR or LF up to a
// Ctrl-Z; the file is closed and deleted whatever the reading came to.
// Throws IoError: after a failed open the close fails too, its error
// replaces the open's and nothing is deleted.
std::string TakeReplyFile(const std::string& path);

} // namespace rubricon

#pragma once

#include <string>

namespace rubricon {

// The folder for the user's temporary files when TEMP names none:
// $XDG_RUNTIME_DIR/rubricon when that variable names a folder of the user's,
// else ${TMPDIR:-/tmp}/rubricon-UID, made with mode 0700. Whatever else stands
// at that path (a link, a file, somebody else's or an open folder) is left
// alone, and a fresh folder made beside it is used for the rest of the process.
std::string UserTempFolder();

// A real folder (not a link) of the current user that group and others cannot use.
bool IsPrivateFolder(const std::string& path);

} // namespace rubricon

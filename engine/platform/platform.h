#pragma once

#include <string>

// What the program needs of the operating system, kept in one place so that
// another platform only has to provide these.
namespace rubricon {

// The folder for the temporary files: TEMP when set and not empty, taken as
// it is, trailing separator and all; else the user's own (UserTempFolder).
std::string TempDirectory();

// The folder for the user's own data, rubricon's in its "rubricon" folder:
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (./.local/share without a HOME).
std::string UserDataFolder();

// Full path of the running executable, or empty when it cannot be known.
std::string OwnExecutablePath();

// A path that opens the running executable's own image, even after its file
// was deleted or replaced, when OwnExecutablePath names another file or none.
std::string RunningImagePath();

// The I/O error code that the program's messages use for an errno value.
int IoErrorCode(int errnoValue);

} // namespace rubricon

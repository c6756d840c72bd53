#pragma once

#include <string>

namespace rubricon {

// The file version carried by the executable at path, as "a.b.c.d", or
// empty when the file carries none or cannot be read.
std::string LeggiVersioneFile(const std::string& path);

// The running program's own version, read from the image that runs, so that
// an upgrade that replaces the executable's file meanwhile does not lose it.
std::string OwnVersion();

} // namespace rubricon

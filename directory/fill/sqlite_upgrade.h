#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rubricon::directory {

// Rewrites a directory file of the earlier layout in the current one, every
// entry kept; returns how many entries it moved, or nothing when the file is
// already current. On any failure the file is left as it was.
std::optional<std::int64_t> UpgradeSqliteDirectory(const std::string& path);

} // namespace rubricon::directory

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rubricon::directory {

// Brings a PostgreSQL directory of an earlier layout to the current one,
// every entry kept; returns how many entries it moved, or nothing when the
// directory is already current. The new layout is built beside the old in a
// schema of its own while searches go on reading the old one and writes wait;
// one transaction then puts it in the old one's place. On any failure the old
// directory is left as it was.
std::optional<std::int64_t> UpgradePostgresDirectory(const std::string& uri);

} // namespace rubricon::directory

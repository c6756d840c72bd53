#pragma once

#include "directory/store/directory_store.h"

#include <cstddef>

namespace rubricon::directory {

// How many entries `demo` makes.
inline constexpr std::size_t kDemoEntries = 250000;

// Fills store with count synthetic Italian entries, people and businesses,
// drawn from the built-in lists by a seeded generator: the same every run.
void GenerateDemo(DirectoryStore& store, std::size_t count);

} // namespace rubricon::directory

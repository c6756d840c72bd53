#pragma once

#include "directory/store/directory_store.h"

#include <string>

namespace rubricon::directory {

// The entry as the vCard 4.0 that phones and address books import, its number a voice line.
std::string EntryVcard(const Entry& entry);

} // namespace rubricon::directory

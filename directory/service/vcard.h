#pragma once

#include "directory/store/directory_store.h"

#include <string>

namespace rubricon::directory {

// The entry as a vCard 4.0 (RFC 6350) that phones and address books import: UTF-8, CRLF, lines folded at 75 octets.
std::string EntryVcard(const Entry& entry);

} // namespace rubricon::directory

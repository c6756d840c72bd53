#pragma once

#include "engine/pages/contact.h"

#include <string>

namespace rubricon {

// The contact as a vCard 4.0 (RFC 6350) in UTF-8: FN and N with the whole
// name (a directory's name does not say where the surname ends), ADR with
// the street, the town, its province and the postal code, TEL as a tel: URI
// with +39; text escaped, lines ended by CRLF and folded at 75 octets.
std::string ContactVCard(const Contact& contact);

} // namespace rubricon

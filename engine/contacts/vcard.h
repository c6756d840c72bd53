#pragma once

#include "engine/pages/contact.h"

#include <string>

namespace rubricon {

// What a vCard says of a holder; every text in UTF-8.
struct VCardFields {
    std::string formattedName;
    std::string surname;
    std::string givenName;
    std::string street;
    std::string town;
    std::string province;
    std::string cap;
    // A tel: URI such as "tel:+390511234567"; empty for no TEL.
    std::string tel;
    // The public pages' cards mark the number as a voice line for the phones that import them.
    bool voice = false;
};

// The fields as a vCard 4.0 (RFC 6350): text escaped, lines ended by CRLF
// and folded at 75 octets without cutting a UTF-8 character; ADR only when
// some part of the address is known, always in Italy.
std::string VCard(const VCardFields& fields);

// The contact (Windows-1252) as a vCard: FN and N with the whole name (a
// directory's name does not say where the surname ends), ADR with the
// street, the town, its province and the postal code, TEL as a tel: URI with +39.
std::string ContactVCard(const Contact& contact);

} // namespace rubricon

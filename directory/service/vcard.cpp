/*
 * Fills the vCard fields from a directory entry and leaves the card's syntax to VCard.
 */
#include "directory/service/vcard.h"

#include "directory/service/search_pages.h"
#include "engine/contacts/vcard.h"

namespace rubricon::directory {

std::string EntryVcard(const Entry& entry)
{
    VCardFields fields;
    // Given name first, "Mario Rossi", the reverse of the result list; a business without one gets
    // no stray leading space.
    fields.formattedName = entry.givenName.empty() ? entry.surname : entry.givenName + " " + entry.surname;
    fields.surname = entry.surname;
    fields.givenName = entry.givenName;
    fields.street = entry.houseNumber.empty() ? entry.street : entry.street + " " + entry.houseNumber;
    fields.town = entry.town;
    fields.province = entry.province;
    fields.cap = entry.cap;
    fields.tel = "tel:+39" + EntryKey(entry);
    fields.voice = true;
    return VCard(fields);
}

} // namespace rubricon::directory

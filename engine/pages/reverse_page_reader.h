#pragma once

#include "engine/pages/contact.h"

#include <string_view>

namespace rubricon {

// What a reverse-lookup page holds. The phone is not on the page: it stays
// empty for the caller to fill with the number as typed.
struct ReversePage {
    Contact contact;
    // Whether the page held the name or the address marker: a page with
    // neither is no contact, though it shows as an empty card.
    bool hadResult = false;
};

// Cuts the contact out of a page whose line ends are already gone; mapBase
// goes before the map query. Throws Error when the site says the number is
// not listed; missing or misplaced markers give empty or shifted values.
ReversePage ReadReversePage(std::string_view page, std::string_view mapBase);

} // namespace rubricon

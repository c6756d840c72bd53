#pragma once

#include <string>
#include <string_view>

namespace rubricon {

// One listed line as the contact card shows it.
struct Contact {
    std::string name;
    std::string phone;
    std::string town;
    std::string cap;
    std::string address;
    std::string mapLink;
};

// Throws Error "Impossibile visualizzare la mappa: indirizzo non conosciuto!"
// when a contact's street address is too short to be a place on the map.
void CheckAddressForMap(std::string_view streetAddress);

} // namespace rubricon

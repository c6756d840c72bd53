#include "engine/pages/contact.h"

#include "engine/text/errors.h"

namespace rubricon {

void CheckAddressForMap(std::string_view streetAddress)
{
    // Too short a street address means the page gave no place to map.
    if (streetAddress.size() < 3) {
        throw Error("Impossibile visualizzare la mappa: indirizzo non conosciuto!");
    }
}

} // namespace rubricon

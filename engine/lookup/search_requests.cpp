/*
 * Builds request URLs from a host setting, a fixed path and the typed fields. The directory
 * searches pass their text fields through DirectoryValue, while the reverse lookup only trims its
 * two. An empty field gives an empty value, not an error.
 */
#include "engine/lookup/search_requests.h"

#include "engine/lookup/hosts.h"
#include "engine/text/text_rules.h"

namespace rubricon {

// For example, "D'Amico & C" becomes "DAmico+&+C", then "DAmico+%26+C".
std::string DirectoryValue(const std::string& typed)
{
    // Blanks are already "+" when the trim runs, so typed blanks around a value stay.
    std::string value = TextTrim(ReplaceAll(ReplaceAll(typed, " ", "+"), "'", ""));
    // "%" must go first: later, it would turn the "%26" made from "&" into "%2526".
    value = ReplaceAll(value, "%", "%25");
    value = ReplaceAll(value, "&", "%26");
    return ReplaceAll(value, "#", "%23");
}

std::string ReverseLookupUrl(const std::string& host, const std::string& prefix, const std::string& number)
{
    return ServiceAddress(host) + "/it/italy/Inverse.aspx?qPhone=" + TextTrim(prefix) + "+" + TextTrim(number);
}

std::string NameSearchUrl(const std::string& host, const std::string& surname, const std::string& name,
                          const std::string& place)
{
    return ServiceAddress(host) + "/api/api.php?s=1&cognome=" + DirectoryValue(surname) +
           "&nome=" + DirectoryValue(name) + "&dove=" + DirectoryValue(place);
}

std::string AddressSearchUrl(const std::string& host, const std::string& place, const std::string& street,
                             std::int32_t houseNumber)
{
    // The number needs no encoding: its text is digits, perhaps after a minus sign.
    return ServiceAddress(host) + "/api/api.php?s=2&dove=" + DirectoryValue(place) +
           "&indirizzo=" + DirectoryValue(street) + "&nc=" + std::to_string(houseNumber);
}

} // namespace rubricon

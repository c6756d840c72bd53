/*
 * Turns an entry into its three tagged places, and a place into the tagged words it is found by,
 * so one word can mark a town and a region separately.
 */
#include "directory/store/place_names.h"

#include "directory/store/search_words.h"

namespace rubricon::directory {

std::vector<PlaceName> PlacesOf(const Entry& entry)
{
    return {{kTownTag, entry.town}, {kProvinceTag, PlaceKey(entry.province)}, {kRegionTag, entry.region}};
}

std::vector<std::string> ResolvingWords(const PlaceName& place)
{
    // A province code stays whole, and an empty one gives no word.
    if (place.kind == kProvinceTag) {
        return place.name.empty() ? std::vector<std::string> {} : std::vector {kProvinceTag + place.name};
    }
    std::vector<std::string> words;
    for (const std::string& word : IndexWords(place.name)) {
        words.push_back(place.kind + word);
    }
    return words;
}

} // namespace rubricon::directory

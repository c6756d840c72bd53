#pragma once

#include "directory/store/directory_store.h"

#include <string>
#include <tuple>
#include <vector>

// The places an entry is kept under, its town, its province and its region,
// and the words a typed place is resolved to them by.
namespace rubricon::directory {

// Column tags of the place words: a town's and a region's words, a province's code.
inline constexpr char kTownTag = 't';
inline constexpr char kRegionTag = 'r';
inline constexpr char kProvinceTag = 'p';

// A place as a store names it: its kind (a tag) and its text (a province by its code's key).
struct PlaceName {
    char kind;
    std::string name;

    bool operator<(const PlaceName& other) const { return std::tie(kind, name) < std::tie(other.kind, other.name); }
};

// The entry's town, province and region.
std::vector<PlaceName> PlacesOf(const Entry& entry);

// The words a typed place is resolved by to this place: every word must be one of a town's or a
// region's words, or all of them together its province code.
std::vector<std::string> ResolvingWords(const PlaceName& place);

} // namespace rubricon::directory

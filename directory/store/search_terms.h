#pragma once

#include "directory/store/directory_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What every store indexes for an entry and looks for in a search, so that
// all stores find the same entries: words as search_words.h makes them.
namespace rubricon::directory {

// The words an entry is found by, column by column.
struct EntryWords {
    std::vector<std::string> surname;
    std::vector<std::string> givenName;
    std::vector<std::string> street;
    // Entries are listed in this key's byte order, then in the order they were stored.
    std::string sortKey;
    // The leading number of the house number ("12/A" gives 12), what a search by number compares.
    std::int64_t houseValue = 0;
    std::string phone;
};

EntryWords WordsOf(const Entry& entry);

// A search: every word of each list must begin some word of its column.
// The place matches when every place word is a word of the town, or every
// one a word of the region, or all of them together are the province code.
struct SearchTerms {
    std::vector<std::string> surname;
    std::vector<std::string> givenName;
    std::vector<std::string> street;
    // Street words that begin most street names ("via"): a filter on the
    // entries the other words found, not a way to find them.
    std::vector<std::string> streetKinds;
    std::vector<std::string> place;
    // 0 matches every house number.
    std::int64_t houseNumber = 0;
};

// Nothing when the query cannot match any entry.
std::optional<SearchTerms> NameTerms(const NameQuery& query);
std::optional<SearchTerms> AddressTerms(const AddressQuery& query);

} // namespace rubricon::directory

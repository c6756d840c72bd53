/*
 * Turns entries and queries into the folded words that are indexed and looked for. WordsOf
 * prepares the stored side with IndexWords, which adds the pieces of apostrophe words, while
 * NameTerms and AddressTerms prepare the search side with QueryWords, which keeps each word whole.
 * A query without a place, or without a surname or street, yields nothing.
 */
#include "directory/store/search_terms.h"

#include "directory/store/search_words.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace rubricon::directory {

namespace {

// Words that begin most street names: as index terms they would make every
// address search read most of the index, so they filter the matches instead.
bool IsStreetKind(const std::string& word)
{
    // Spelled as QueryWords folds them, so a typed "Località" matches "localita".
    static const char* const kinds[] = {"via",      "viale",  "vicolo",  "piazza",   "piazzale",  "piazzetta",
                                        "strada",   "corso",  "largo",   "borgo",    "contrada",  "localita",
                                        "frazione", "salita", "rotonda", "incrocio", "lungomare", "traversa"};
    return std::find(std::begin(kinds), std::end(kinds), word) != std::end(kinds);
}

std::int64_t LeadingNumber(std::string_view text)
{
    std::int64_t value = 0;
    // Stopping after nine digits keeps the value below 1,000,000,000; text that starts with no
    // digit gives 0.
    for (std::size_t i = 0; i < text.size() && i < 9 && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

EntryWords WordsOf(const Entry& entry)
{
    EntryWords words;
    words.surname = IndexWords(entry.surname);
    words.givenName = IndexWords(entry.givenName);
    words.street = IndexWords(entry.street);
    // QueryWords leaves out the apostrophe pieces, so "D'Amico" and "Anna" sort as "damico anna".
    words.sortKey = JoinWords(QueryWords(entry.surname + " " + entry.givenName));
    words.houseValue = LeadingNumber(entry.houseNumber);
    words.phone = PhoneDigits(entry.prefix + entry.number);
    return words;
}

std::optional<SearchTerms> NameTerms(const NameQuery& query)
{
    SearchTerms terms;
    terms.surname = QueryWords(query.surname);
    terms.place = QueryWords(query.place);
    // Tested after folding, so a surname of punctuation alone counts as empty too.
    if (terms.surname.empty() || terms.place.empty()) {
        return std::nullopt;
    }
    terms.givenName = QueryWords(query.givenName);
    return terms;
}

std::optional<SearchTerms> AddressTerms(const AddressQuery& query)
{
    const std::vector<std::string> street = QueryWords(query.street);
    SearchTerms terms;
    terms.place = QueryWords(query.place);
    // Zero passes, since it stands for any house number.
    if (street.empty() || terms.place.empty() || query.houseNumber < 0) {
        return std::nullopt;
    }
    // "Via Roma" puts "roma" in street and "via" in streetKinds.
    for (const std::string& word : street) {
        (IsStreetKind(word) ? terms.streetKinds : terms.street).push_back(word);
    }
    // A street given only by its kind ("Piazza") is still best found through the index.
    if (terms.street.empty()) {
        terms.street.swap(terms.streetKinds);
    }
    terms.houseNumber = query.houseNumber;
    return terms;
}

} // namespace rubricon::directory

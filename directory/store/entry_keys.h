#pragma once

#include "directory/store/search_terms.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a store finds an entry within one of its places without reading the
// others: by key words kept in reply order, and by the words kept beside
// the entry, which every candidate is checked against.
namespace rubricon::directory {

// The key word under which every entry of a place is kept, in reply order:
// entries whose first surname word begins with a typed text are one range of it.
inline constexpr std::string_view kEveryEntryKey = "";

// The columns whose words have keys of their own: the surname's words after its first, and the street's.
enum class KeyColumn : char { laterSurname = 'l', street = 'v' };

// Every key word of an entry, each once: kEveryEntryKey, each keyed word
// whole when longer than its short prefixes, each of its short prefixes, and
// its house number's key when it has one.
std::vector<std::string> EntryKeyWords(const EntryWords& words);
// The same from the words kept beside an entry (StoredWords) and its house value.
std::vector<std::string> StoredKeyWords(std::string_view stored, std::int64_t houseValue);

// The key of the entries whose house number begins with houseValue (above 0).
std::string HouseKey(std::int64_t houseValue);

// The keys a typed word is read from: an exact key when it is as short as a
// short prefix, else the whole words in [from, to).
struct KeyRange {
    std::string from;
    std::string to;
    bool exact = false;
};
KeyRange TypedKeyRange(KeyColumn column, const std::string& typed);

// An entry's words as kept beside it: what a candidate is checked against,
// instead of working its words out of its texts again.
std::string StoredWords(const EntryWords& words);

// True when every typed surname, given name and street word begins a word of its column in stored.
bool MatchesStoredWords(const SearchTerms& terms, std::string_view stored);

} // namespace rubricon::directory

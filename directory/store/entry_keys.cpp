#include "directory/store/entry_keys.h"

#include "directory/store/search_words.h"

#include <algorithm>
#include <cctype>

namespace rubricon::directory {

namespace {

// Typed words this long or shorter are read from exact keys, so that a short
// prefix, which begins many words, needs no sort of all their entries.
constexpr std::size_t kShortPrefix = 3;

// Between the columns of the stored words; words hold only [0-9a-z].
constexpr char kColumnSeparator = '|';

char PrefixTag(KeyColumn column)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(column)));
}

void AddKeys(KeyColumn column, const std::string& word, std::vector<std::string>& keys)
{
    if (word.size() > kShortPrefix) {
        keys.push_back(static_cast<char>(column) + word);
    }
    for (std::size_t length = 1; length <= std::min(kShortPrefix, word.size()); ++length) {
        keys.push_back(PrefixTag(column) + word.substr(0, length));
    }
}

// The words of one column of stored, each a view into it.
std::vector<std::string_view> ColumnWords(std::string_view stored, int column)
{
    for (int skipped = 0; skipped < column; ++skipped) {
        stored.remove_prefix(std::min(stored.size(), stored.find(kColumnSeparator) + 1));
    }
    stored = stored.substr(0, stored.find(kColumnSeparator));
    std::vector<std::string_view> words;
    while (!stored.empty()) {
        const std::size_t blank = std::min(stored.find(' '), stored.size());
        words.push_back(stored.substr(0, blank));
        stored.remove_prefix(std::min(stored.size(), blank + 1));
    }
    return words;
}

bool EachBeginsAWord(const std::vector<std::string>& typed, const std::vector<std::string_view>& words)
{
    return std::all_of(typed.begin(), typed.end(), [&](const std::string& word) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view kept) { return kept.starts_with(word); });
    });
}

template <typename Words>
std::vector<std::string> KeyWords(const Words& surname, const Words& street, std::int64_t houseValue)
{
    std::vector<std::string> keys {std::string(kEveryEntryKey)};
    if (houseValue > 0) {
        keys.push_back(HouseKey(houseValue));
    }
    // The first surname word is found through reply order itself.
    for (std::size_t i = 1; i < surname.size(); ++i) {
        AddKeys(KeyColumn::laterSurname, std::string(surname[i]), keys);
    }
    for (const auto& word : street) {
        AddKeys(KeyColumn::street, std::string(word), keys);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

} // namespace

std::vector<std::string> EntryKeyWords(const EntryWords& words)
{
    return KeyWords(words.surname, words.street, words.houseValue);
}

std::vector<std::string> StoredKeyWords(std::string_view stored, std::int64_t houseValue)
{
    return KeyWords(ColumnWords(stored, 0), ColumnWords(stored, 2), houseValue);
}

std::string HouseKey(std::int64_t houseValue)
{
    // '#' sorts before every word's tag, and no word holds it.
    return "#" + std::to_string(houseValue);
}

KeyRange TypedKeyRange(KeyColumn column, const std::string& typed)
{
    if (typed.size() <= kShortPrefix) {
        const std::string key = PrefixTag(column) + typed;
        return {key, key, true};
    }
    const std::string from = static_cast<char>(column) + typed;
    // Past every word that starts with typed: words are [0-9a-z].
    return {from, from + "{", false};
}

std::string StoredWords(const EntryWords& words)
{
    return JoinWords(words.surname) + kColumnSeparator + JoinWords(words.givenName) + kColumnSeparator +
           JoinWords(words.street);
}

bool MatchesStoredWords(const SearchTerms& terms, std::string_view stored)
{
    if (!terms.surname.empty() && !EachBeginsAWord(terms.surname, ColumnWords(stored, 0))) {
        return false;
    }
    if (!terms.givenName.empty() && !EachBeginsAWord(terms.givenName, ColumnWords(stored, 1))) {
        return false;
    }
    if (!terms.street.empty() || !terms.streetKinds.empty()) {
        const std::vector<std::string_view> street = ColumnWords(stored, 2);
        return EachBeginsAWord(terms.street, street) && EachBeginsAWord(terms.streetKinds, street);
    }
    return true;
}

} // namespace rubricon::directory

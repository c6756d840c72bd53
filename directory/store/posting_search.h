#pragma once

#include "directory/store/directory_store.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A search over a store that keeps entries under key words in reply order
// (entry_keys.h), chunks of ids to a row (posting_list.h): the same steps on
// every engine, so that every store gives the same answers.
namespace rubricon::directory {

struct KeyRange;
struct SearchTerms;

// One candidate entry as the store read it.
class CandidateRow {
public:
    virtual ~CandidateRow() = default;
    // The words kept beside the entry (StoredWords).
    virtual std::string_view StoredWords() const = 0;
    virtual Entry Read() const = 0;
};

// What a search reads. Every call within one search must see one state of the store.
class PostingReader {
public:
    virtual ~PostingReader() = default;

    // For each of words (a place word with its tag), the ascending ids of the places it resolves to.
    virtual std::vector<std::vector<std::int64_t>> PlacesOfWords(const std::vector<std::string>& words) = 0;
    // The id of the first entry in reply order whose sort key is at least from, and the same for to;
    // kNoEntryId where there is none.
    virtual std::pair<std::int64_t, std::int64_t> SortKeyRange(const std::string& from, const std::string& to) = 0;
    // Calls each(word, chunk) for place's chunks under keys holding ids past after, by word and
    // then by id, until it returns false.
    virtual void ForEachChunk(std::int64_t place, const KeyRange& keys, std::int64_t after,
                              const std::function<bool(std::string_view word, std::string_view chunk)>& each) = 0;
    // Calls each for the entries among ids (ascending) whose house value is houseNumber (any
    // when 0), in id order, until it returns false.
    virtual void ForEachCandidate(const std::vector<std::int64_t>& ids, std::int64_t houseNumber,
                                  const std::function<bool(const CandidateRow&)>& each) = 0;
};

// Past every entry's id.
inline constexpr std::int64_t kNoEntryId = INT64_MAX;

SearchResult FindInPostings(PostingReader& reader, const SearchTerms& terms, std::size_t limit);

} // namespace rubricon::directory

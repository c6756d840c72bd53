#pragma once

#include "directory/store/directory_store.h"

#include <cstdint>
#include <functional>
#include <optional>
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

// Where a search begins: the places of each typed place word, and the
// part of reply order whose first surname word begins with a typed text.
struct SearchStart {
    // For each place word (with its tag), the ascending ids of the places it resolves to.
    std::vector<std::vector<std::int64_t>> places;
    // The ids of the first entries in reply order whose sort key is at least from and to; kNoEntryId for none.
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// One read of a place's chunks under keys, of chunks holding ids past after.
struct ChunkRequest {
    std::int64_t place;
    const KeyRange* keys;
    std::int64_t after;
    // Exact keys: the reader may stop after this many chunks (a page); whole words: every chunk.
    std::size_t chunks;
};

// What a search reads. Every call within one search must see one state of the store.
class PostingReader {
public:
    virtual ~PostingReader() = default;

    // sortKeys: from and to, or nothing when the search has no surname.
    virtual SearchStart Start(const std::vector<std::string>& placeWords,
                              const std::optional<std::pair<std::string, std::string>>& sortKeys) = 0;
    // Calls each(request, word, chunk) for each request's chunks, by word and then by id, until it
    // returns false for that request; returns for each request whether its chunks ran out.
    virtual std::vector<bool>
    ReadChunks(const std::vector<ChunkRequest>& requests,
               const std::function<bool(std::size_t request, std::string_view word, std::string_view chunk)>& each) = 0;
    // Calls each for the entries among ids (ascending) whose house value is houseNumber (any
    // when 0), in id order, until it returns false.
    virtual void ForEachCandidate(const std::vector<std::int64_t>& ids, std::int64_t houseNumber,
                                  const std::function<bool(const CandidateRow&)>& each) = 0;
};

// Past every entry's id.
inline constexpr std::int64_t kNoEntryId = INT64_MAX;

SearchResult FindInPostings(PostingReader& reader, const SearchTerms& terms, std::size_t limit);

} // namespace rubricon::directory

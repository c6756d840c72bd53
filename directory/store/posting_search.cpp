#include "directory/store/posting_search.h"

#include "directory/store/entry_keys.h"
#include "directory/store/place_names.h"
#include "directory/store/posting_list.h"
#include "directory/store/search_terms.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

namespace rubricon::directory {

namespace {

// The typed word whose entries are read in order: the longest, as it begins the fewest words.
std::string LeadingWord(const std::vector<std::string>& typed)
{
    return *std::max_element(typed.begin(), typed.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

std::vector<std::int64_t> Intersection(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b)
{
    std::vector<std::int64_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

// The places whose entries a typed place covers: the towns and regions whose
// words hold every typed word, and the province whose code they spell.
std::vector<std::int64_t> ResolvePlace(PostingReader& reader, const std::vector<std::string>& typed)
{
    std::vector<std::string> words;
    for (const char kind : {kTownTag, kRegionTag}) {
        for (const std::string& word : typed) {
            words.push_back(kind + word);
        }
    }
    std::string province(1, kProvinceTag);
    for (const std::string& word : typed) {
        province += word;
    }
    words.push_back(province);
    const std::vector<std::vector<std::int64_t>> places = reader.PlacesOfWords(words);
    std::vector<std::int64_t> found;
    for (std::size_t kind = 0; kind < 2; ++kind) {
        std::vector<std::int64_t> every = places[kind * typed.size()];
        for (std::size_t i = 1; i < typed.size() && !every.empty(); ++i) {
            every = Intersection(every, places[kind * typed.size() + i]);
        }
        found.insert(found.end(), every.begin(), every.end());
    }
    found.insert(found.end(), places.back().begin(), places.back().end());
    return found;
}

// The first count ids in (after, before) under keys in place, in order.
std::vector<std::int64_t> ReadStream(PostingReader& reader, std::int64_t place, const KeyRange& keys,
                                     std::int64_t after, std::int64_t before, std::size_t count)
{
    // Each word's ids come in order: the first count of each word hold the first count of all.
    std::vector<std::int64_t> ids;
    std::string word;
    std::size_t ofWord = 0;
    reader.ForEachChunk(place, keys, after, [&](std::string_view chunkWord, std::string_view chunk) {
        if (!keys.exact && chunkWord != word) {
            word = chunkWord;
            ofWord = 0;
        }
        if (ofWord < count) {
            ForEachId(chunk, [&](std::int64_t id) {
                if (id <= after) {
                    return true;
                }
                if (id >= before) {
                    ofWord = count;
                    return false;
                }
                ids.push_back(id);
                return ++ofWord < count;
            });
        }
        return !keys.exact || ofWord < count;
    });
    if (!keys.exact) {
        std::sort(ids.begin(), ids.end());
        if (ids.size() > count) {
            ids.resize(count);
        }
    }
    return ids;
}

// The ids of one key word, or of two at once, in one place, and the part of reply order they may lie in.
struct Stream {
    std::int64_t place;
    KeyRange keys;
    // The ids this stream may give lie in (after, before).
    std::int64_t after;
    std::int64_t before;
    // When set, only the ids under this key too: a house number's, which most entries of a street lack.
    std::optional<std::string> house;
};

std::vector<Stream> StreamsOf(PostingReader& reader, const SearchTerms& terms)
{
    constexpr std::int64_t kBeforeAll = std::numeric_limits<std::int64_t>::min();
    std::vector<Stream> streams;
    const std::vector<std::int64_t> places = ResolvePlace(reader, terms.place);
    if (!terms.surname.empty()) {
        const std::string leading = LeadingWord(terms.surname);
        // Entries whose first surname word begins with leading have the ids of one range of sort keys.
        const auto [from, to] = reader.SortKeyRange(leading, leading + "{");
        const KeyRange later = TypedKeyRange(KeyColumn::laterSurname, leading);
        for (const std::int64_t place : places) {
            if (from != to) {
                const std::string every(kEveryEntryKey);
                streams.push_back({place, {every, every, true}, from - 1, to, std::nullopt});
            }
            streams.push_back({place, later, kBeforeAll, kNoEntryId, std::nullopt});
        }
        return streams;
    }
    const KeyRange street = TypedKeyRange(KeyColumn::street, LeadingWord(terms.street));
    std::optional<std::string> house;
    if (terms.houseNumber > 0) {
        house = HouseKey(terms.houseNumber);
    }
    for (const std::int64_t place : places) {
        streams.push_back({place, street, kBeforeAll, kNoEntryId, house});
    }
    return streams;
}

// The first count ids of a stream, in order.
std::vector<std::int64_t> ReadIds(PostingReader& reader, const Stream& stream, std::size_t count)
{
    if (!stream.house) {
        return ReadStream(reader, stream.place, stream.keys, stream.after, stream.before, count);
    }
    // The ids under both keys: the house number's a batch at a time, and the street's up to the same id.
    const KeyRange house {*stream.house, *stream.house, true};
    std::vector<std::int64_t> found;
    for (std::int64_t after = stream.after; found.size() < count;) {
        const std::vector<std::int64_t> numbered = ReadStream(reader, stream.place, house, after, stream.before, count);
        if (numbered.empty()) {
            break;
        }
        const std::vector<std::int64_t> named = ReadStream(
            reader, stream.place, stream.keys, after, numbered.back() + 1, std::numeric_limits<std::size_t>::max());
        std::set_intersection(numbered.begin(), numbered.end(), named.begin(), named.end(), std::back_inserter(found));
        if (numbered.size() < count) {
            break;
        }
        after = numbered.back();
    }
    if (found.size() > count) {
        found.resize(count);
    }
    return found;
}

} // namespace

SearchResult FindInPostings(PostingReader& reader, const SearchTerms& terms, std::size_t limit)
{
    std::vector<Stream> streams = StreamsOf(reader, terms);
    SearchResult result;
    // Each stream's ids come in reply order; read a few of each, and more only
    // when the other words turn most of them away.
    std::int64_t reading = static_cast<std::int64_t>(limit) + 1;
    for (;;) {
        std::vector<std::int64_t> ids;
        // Up to here every stream's ids were read: the ones beyond may miss some in between.
        std::optional<std::int64_t> complete;
        for (const Stream& stream : streams) {
            const std::vector<std::int64_t> streamIds = ReadIds(reader, stream, static_cast<std::size_t>(reading));
            ids.insert(ids.end(), streamIds.begin(), streamIds.end());
            if (static_cast<std::int64_t>(streamIds.size()) == reading) {
                complete = std::min(complete.value_or(streamIds.back()), streamIds.back());
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (complete) {
            ids.erase(std::upper_bound(ids.begin(), ids.end(), *complete), ids.end());
        }
        bool full = false;
        reader.ForEachCandidate(ids, terms.houseNumber, [&](const CandidateRow& row) {
            if (!MatchesStoredWords(terms, row.StoredWords())) {
                return true;
            }
            if (result.entries.size() == limit) {
                full = true;
                return false;
            }
            result.entries.push_back(row.Read());
            return true;
        });
        if (full) {
            result.cut = true;
            return result;
        }
        if (!complete) {
            return result;
        }
        for (Stream& stream : streams) {
            stream.after = std::max(stream.after, *complete);
        }
        reading *= 4;
    }
}

} // namespace rubricon::directory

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

// The typed place as place words: each typed word as a town's and as a region's, then all of them as a province code.
std::vector<std::string> PlaceWords(const std::vector<std::string>& typed)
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
    return words;
}

// The places whose entries a typed place covers: the towns and regions whose
// words hold every typed word, and the province whose code they spell.
std::vector<std::int64_t> ResolvePlace(const std::vector<std::vector<std::int64_t>>& places, std::size_t typed)
{
    std::vector<std::int64_t> found;
    for (std::size_t kind = 0; kind < 2; ++kind) {
        std::vector<std::int64_t> every = places[kind * typed];
        for (std::size_t i = 1; i < typed && !every.empty(); ++i) {
            every = Intersection(every, places[kind * typed + i]);
        }
        found.insert(found.end(), every.begin(), every.end());
    }
    found.insert(found.end(), places.back().begin(), places.back().end());
    return found;
}

// The first count ids in (after, before) under keys in place, read in pages
// of chunks that one request of each read brings together.
struct StreamRead {
    StreamRead(std::int64_t place, const KeyRange& keys, std::int64_t after, std::int64_t before, std::size_t count)
        : place(place), keys(keys), after(after), before(before), count(count)
    {
    }

    std::int64_t place;
    KeyRange keys;
    std::int64_t after;
    std::int64_t before;
    std::size_t count;
    std::vector<std::int64_t> ids;
    std::string word;
    std::size_t ofWord = 0;
    std::size_t page = 2;
    bool done = false;

    // Takes a chunk's ids; false once no more are wanted.
    bool Take(std::string_view chunkWord, std::string_view chunk)
    {
        // Each word's ids come in order: the first count of each word hold the first count of all.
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
        if (keys.exact && ofWord < count && !ids.empty()) {
            // The next page begins past the chunk read whole.
            after = ids.back();
        }
        return !keys.exact || ofWord < count;
    }
};

// Reads each stream read to its end, all of them together a page at a time.
void ReadAll(PostingReader& reader, std::vector<StreamRead>& reads)
{
    for (;;) {
        std::vector<ChunkRequest> requests;
        std::vector<StreamRead*> asked;
        for (StreamRead& read : reads) {
            if (!read.done) {
                requests.push_back({read.place, &read.keys, read.after, read.keys.exact ? read.page : 0});
                asked.push_back(&read);
            }
        }
        if (requests.empty()) {
            break;
        }
        const std::vector<bool> ranOut =
            reader.ReadChunks(requests, [&](std::size_t request, std::string_view word, std::string_view chunk) {
                return asked[request]->Take(word, chunk);
            });
        for (std::size_t i = 0; i < asked.size(); ++i) {
            StreamRead& read = *asked[i];
            read.done = !read.keys.exact || ranOut[i] || read.ofWord >= read.count;
            read.page *= 4;
        }
    }
    for (StreamRead& read : reads) {
        if (!read.keys.exact) {
            std::sort(read.ids.begin(), read.ids.end());
            if (read.ids.size() > read.count) {
                read.ids.resize(read.count);
            }
        }
    }
}

std::vector<std::int64_t> ReadStream(PostingReader& reader, std::int64_t place, const KeyRange& keys,
                                     std::int64_t after, std::int64_t before, std::size_t count)
{
    std::vector<StreamRead> reads;
    reads.emplace_back(place, keys, after, before, count);
    ReadAll(reader, reads);
    return std::move(reads.front().ids);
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
    std::optional<std::pair<std::string, std::string>> sortKeys;
    std::string leading;
    if (!terms.surname.empty()) {
        leading = LeadingWord(terms.surname);
        // Entries whose first surname word begins with leading have the ids of one range of sort keys.
        sortKeys.emplace(leading, leading + "{");
    }
    const SearchStart start = reader.Start(PlaceWords(terms.place), sortKeys);
    const std::vector<std::int64_t> places = ResolvePlace(start.places, terms.place.size());
    if (!terms.surname.empty()) {
        const std::int64_t from = start.from;
        const std::int64_t to = start.to;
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

// The first count ids of a stream with a house number, in order.
std::vector<std::int64_t> ReadIds(PostingReader& reader, const Stream& stream, std::size_t count)
{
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
        // The streams without a house number are read together; the others each in its two steps.
        std::vector<StreamRead> plain;
        std::vector<std::vector<std::int64_t>> read;
        for (const Stream& stream : streams) {
            if (stream.house) {
                read.push_back(ReadIds(reader, stream, static_cast<std::size_t>(reading)));
            } else {
                plain.emplace_back(stream.place, stream.keys, stream.after, stream.before,
                                   static_cast<std::size_t>(reading));
            }
        }
        ReadAll(reader, plain);
        for (StreamRead& stream : plain) {
            read.push_back(std::move(stream.ids));
        }
        for (const std::vector<std::int64_t>& streamIds : read) {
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

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How a load builds every key's chunks (posting_list.h) from entries read in
// id order: each (place, word, id) is noted in memory, a run of them is sorted
// once and leaves a full chunk at a time, far fewer rows to write than one per
// key and entry.
namespace rubricon::directory {

// Receives one chunk: ascending ids of place under word.
using ChunkSink = std::function<void(std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids)>;

// Postings noted in memory at once (16 bytes each): a quarter of a million
// entries fit in one run, a national directory takes a few dozen.
inline constexpr std::size_t kMaxGatheredPostings = 12'000'000;

class PostingGatherer {
public:
    explicit PostingGatherer(ChunkSink sink, std::size_t maxPostings = kMaxGatheredPostings)
        : m_sink(std::move(sink)), m_maxPostings(maxPostings)
    {
    }

    // Keeps id under each word in each place; ids ascend from call to call.
    void Add(const std::vector<std::int64_t>& places, const std::vector<std::string>& words, std::int64_t id);
    // Writes what is still gathered.
    void Finish();
    // True once memory's bound had some key's ids written in more than one run:
    // then a key may have short chunks, which ChunkJoiner joins up again.
    bool Split() const { return m_runs > 1; }

private:
    struct Posting {
        std::uint32_t place;
        std::uint32_t word;
        std::int64_t id;
    };

    void WriteRun();

    ChunkSink m_sink;
    std::size_t m_maxPostings;
    // Words by number, so that a posting is small and sorts fast.
    std::unordered_map<std::string, std::uint32_t> m_wordNumbers;
    std::vector<std::string> m_words;
    std::vector<Posting> m_postings;
    int m_runs = 0;
};

// Joins the chunks of each key, fed in key order (place, word, then ids), into
// chunks of the load's size again.
class ChunkJoiner {
public:
    explicit ChunkJoiner(ChunkSink sink) : m_sink(std::move(sink)) {}

    void Add(std::int64_t place, std::string_view word, std::string_view chunk);
    void Finish();

private:
    ChunkSink m_sink;
    std::int64_t m_place = 0;
    std::string m_word;
    std::vector<std::int64_t> m_ids;
};

} // namespace rubricon::directory

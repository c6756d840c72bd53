#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How a load builds every key's chunks (posting_list.h) from entries read in
// id order: ids gather in memory and leave a full chunk at a time, far fewer
// rows to write and sort than one per key and entry.
namespace rubricon::directory {

// Receives one chunk: ascending ids of place under word.
using ChunkSink = std::function<void(std::int64_t place, std::string_view word, const std::vector<std::int64_t>& ids)>;

class PostingGatherer {
public:
    explicit PostingGatherer(ChunkSink sink) : m_sink(std::move(sink)) {}

    // Keeps id under each word in each place; ids ascend from call to call.
    void Add(const std::vector<std::int64_t>& places, const std::vector<std::string>& words, std::int64_t id);
    // Writes what is still gathered, a chunk per key.
    void Finish();

private:
    ChunkSink m_sink;
    // Keyed by the place id's bytes and the word.
    std::unordered_map<std::string, std::vector<std::int64_t>> m_gathering;
    std::string m_key;
};

// Joins the chunks of each key, fed in key order (place, word, then ids), into
// chunks of the load's size again: the memory bound of PostingGatherer leaves
// some short.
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

#include "directory/store/posting_gathering.h"

#include "directory/store/posting_list.h"

#include <cstring>

namespace rubricon::directory {

namespace {

// Keys gathered in memory at once: past this many, each leaves as a smaller chunk.
constexpr std::size_t kMaxGatheredKeys = 400'000;

} // namespace

void PostingGatherer::Add(const std::vector<std::int64_t>& places, const std::vector<std::string>& words,
                          std::int64_t id)
{
    for (const std::int64_t place : places) {
        for (const std::string& word : words) {
            m_key.assign(reinterpret_cast<const char*>(&place), sizeof place);
            m_key += word;
            std::vector<std::int64_t>& ids = m_gathering[m_key];
            ids.push_back(id);
            if (ids.size() == kLoadChunkIds) {
                m_sink(place, word, ids);
                ids.clear();
            }
        }
    }
    // Memory stays bounded however large the directory.
    if (m_gathering.size() > kMaxGatheredKeys) {
        Finish();
    }
}

void PostingGatherer::Finish()
{
    for (const auto& [key, ids] : m_gathering) {
        if (!ids.empty()) {
            std::int64_t place = 0;
            std::memcpy(&place, key.data(), sizeof place);
            m_sink(place, std::string_view(key).substr(sizeof place), ids);
        }
    }
    m_gathering.clear();
}

void ChunkJoiner::Add(std::int64_t place, std::string_view word, std::string_view chunk)
{
    if (!m_ids.empty() && (place != m_place || word != m_word)) {
        Finish();
    }
    m_place = place;
    m_word = word;
    ForEachId(chunk, [&](std::int64_t id) {
        m_ids.push_back(id);
        if (m_ids.size() == kLoadChunkIds) {
            Finish();
        }
        return true;
    });
}

void ChunkJoiner::Finish()
{
    if (!m_ids.empty()) {
        m_sink(m_place, m_word, m_ids);
        m_ids.clear();
    }
}

} // namespace rubricon::directory

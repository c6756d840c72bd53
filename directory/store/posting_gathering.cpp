/*
 * Turns entries into chunks of ids by key. PostingGatherer collects postings, sorts a run of them
 * by place and word number, and hands each key's ids to its sink; ChunkJoiner gathers short chunks
 * of one key into full ones. Both hold ids in memory, so Finish must come last or the remaining
 * ids never reach the sink.
 */
#include "directory/store/posting_gathering.h"

#include "directory/store/posting_list.h"

#include <algorithm>
#include <stdexcept>

namespace rubricon::directory {

void PostingGatherer::Add(const std::vector<std::int64_t>& places, const std::vector<std::string>& words,
                          std::int64_t id)
{
    for (const std::string& word : words) {
        const auto [known, added] = m_wordNumbers.try_emplace(word, static_cast<std::uint32_t>(m_words.size()));
        if (added) {
            m_words.push_back(word);
        }
        for (const std::int64_t place : places) {
            if (place < 0 || place > UINT32_MAX) {
                throw std::out_of_range("place id " + std::to_string(place));
            }
            m_postings.push_back({static_cast<std::uint32_t>(place), known->second, id});
        }
    }
    // Checked after the whole entry, so its postings share one run and may pass the bound a
    // little.
    if (m_postings.size() >= m_maxPostings) {
        WriteRun();
    }
}

void PostingGatherer::WriteRun()
{
    if (m_postings.empty()) {
        return;
    }
    ++m_runs;
    // Ids came ascending: a stable sort by key keeps each key's ids in order.
    std::stable_sort(m_postings.begin(), m_postings.end(), [](const Posting& a, const Posting& b) {
        // Words compare by number, in order of first appearance, not by spelling.
        return a.place != b.place ? a.place < b.place : a.word < b.word;
    });
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < m_postings.size(); ++i) {
        const Posting& posting = m_postings[i];
        ids.push_back(posting.id);
        const bool keyEnds = i + 1 == m_postings.size() || m_postings[i + 1].place != posting.place ||
                             m_postings[i + 1].word != posting.word;
        // 300 ids under one key leave as chunks of 128, 128 and 44.
        if (keyEnds || ids.size() == kLoadChunkIds) {
            m_sink(posting.place, m_words[posting.word], ids);
            ids.clear();
        }
    }
    // The word numbers stay, as later runs use them again.
    m_postings.clear();
}

void PostingGatherer::Finish()
{
    WriteRun();
}

void ChunkJoiner::Add(std::int64_t place, std::string_view word, std::string_view chunk)
{
    // The old ids must leave before the key changes, since Finish sends them under m_place and
    // m_word.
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

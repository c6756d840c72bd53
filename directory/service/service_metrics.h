#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace rubricon::directory {

enum class SearchKind { name, address, reverse };
// The public pages, counted apart from the program's searches.
enum class PageKind { home, number, name, address, entry, card };

// What the service has done since it started, counted from every thread at
// once, and written out in Prometheus's text exposition format.
class ServiceMetrics {
public:
    void CountSearch(SearchKind kind);
    void CountPage(PageKind kind);
    void CountStoreError();
    // One reply sent, with the time from its request read to its last byte written.
    void CountReply(unsigned status, std::chrono::steady_clock::duration duration);

    // entries is left out when the store could not count them.
    std::string Exposition(std::optional<std::int64_t> entries) const;

private:
    // Upper bounds of the latency histogram's buckets, in microseconds; the last bucket is +Inf.
    static constexpr std::array<std::uint64_t, 12> kBucketBounds {
        500, 1'000, 2'500, 5'000, 10'000, 25'000, 50'000, 100'000, 250'000, 500'000, 1'000'000, 2'500'000};

    std::array<std::atomic<std::uint64_t>, 3> m_searches {};
    std::array<std::atomic<std::uint64_t>, 6> m_pages {};
    std::atomic<std::uint64_t> m_storeErrors {0};
    // Indexed by the status code itself: every status the service sends is below 600.
    std::array<std::atomic<std::uint64_t>, 600> m_replies {};
    std::array<std::atomic<std::uint64_t>, kBucketBounds.size() + 1> m_buckets {};
    std::atomic<std::uint64_t> m_microseconds {0};
};

} // namespace rubricon::directory

/*
 * Counts searches, pages, replies, their durations and store errors in atomic counters, and writes
 * them out as Prometheus text. The Count methods add without a lock, so threads may call them at
 * the same time as Exposition, whose figures may then date from slightly different moments. The
 * number of entries is not kept here: the caller passes it in.
 */
#include "directory/service/service_metrics.h"

#include <cstdio>

namespace rubricon::directory {

namespace {

// Enough for plain counters: no addition is lost, and no other data depends on their order.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Seconds from microseconds, as Prometheus wants durations.
std::string Seconds(std::uint64_t microseconds)
{
    char text[32];
    // The padding keeps the fraction right: 1050000 becomes "1.050000", not "1.50000". Whole
    // numbers also avoid the decimal comma that some locales would give.
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(microseconds / 1'000'000),
                  static_cast<unsigned long long>(microseconds % 1'000'000));
    return text;
}

void Describe(std::string& out, const char* name, const char* help, const char* type)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

} // namespace

void ServiceMetrics::CountSearch(SearchKind kind)
{
    // The enum's value is the index, so its order must match the names in Exposition; the same
    // holds for PageKind.
    m_searches[static_cast<std::size_t>(kind)].fetch_add(1, kRelaxed);
}

void ServiceMetrics::CountPage(PageKind kind)
{
    m_pages[static_cast<std::size_t>(kind)].fetch_add(1, kRelaxed);
}

void ServiceMetrics::CountStoreError()
{
    m_storeErrors.fetch_add(1, kRelaxed);
}

void ServiceMetrics::CountReply(unsigned status, std::chrono::steady_clock::duration duration)
{
    // A status beyond the array gets no count of its own, but its duration is still recorded.
    if (status < m_replies.size()) {
        m_replies[status].fetch_add(1, kRelaxed);
    }
    const auto microseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    std::size_t bucket = 0;
    // A duration equal to a bound stays in that bucket, as "le" requires. One above all bounds
    // lands in the slot after them, so m_buckets needs one more slot than there are bounds.
    while (bucket < kBucketBounds.size() && microseconds > kBucketBounds[bucket]) {
        ++bucket;
    }
    m_buckets[bucket].fetch_add(1, kRelaxed);
    m_microseconds.fetch_add(microseconds, kRelaxed);
}

std::string ServiceMetrics::Exposition(std::optional<std::int64_t> entries) const
{
    std::string out;
    Describe(out, "rubricon_directory_searches_total", "Searches served, by kind.", "counter");
    // One name per counter, in the order of SearchKind.
    const char* const kinds[] = {"name", "address", "reverse"};
    for (std::size_t i = 0; i < m_searches.size(); ++i) {
        out += std::string("rubricon_directory_searches_total{kind=\"") + kinds[i] + "\"} " +
               std::to_string(m_searches[i].load(kRelaxed)) + "\n";
    }

    Describe(out, "rubricon_directory_pages_total", "Public web pages served, by kind.", "counter");
    const char* const pages[] = {"home", "number", "name", "address", "entry", "card"};
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        out += std::string("rubricon_directory_pages_total{kind=\"") + pages[i] + "\"} " +
               std::to_string(m_pages[i].load(kRelaxed)) + "\n";
    }

    Describe(out, "rubricon_directory_replies_total", "Replies sent, by HTTP status.", "counter");
    for (std::size_t status = 0; status < m_replies.size(); ++status) {
        // Statuses never sent are left out.
        if (const std::uint64_t count = m_replies[status].load(kRelaxed); count != 0) {
            out += "rubricon_directory_replies_total{status=\"" + std::to_string(status) + "\"} " +
                   std::to_string(count) + "\n";
        }
    }

    Describe(out, "rubricon_directory_request_duration_seconds", "Time from a request read to its reply written.",
             "histogram");
    // The count is the buckets' own total, so that it always equals the +Inf bucket however the threads interleave.
    std::uint64_t cumulative = 0;
    for (std::size_t bucket = 0; bucket < m_buckets.size(); ++bucket) {
        // CountReply adds to a single bucket, while Prometheus wants running totals: 3, 2 and 1
        // are written as 3, 5 and 6.
        cumulative += m_buckets[bucket].load(kRelaxed);
        const std::string bound = bucket < kBucketBounds.size() ? Seconds(kBucketBounds[bucket]) : "+Inf";
        out += "rubricon_directory_request_duration_seconds_bucket{le=\"" + bound + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "rubricon_directory_request_duration_seconds_sum " + Seconds(m_microseconds.load(kRelaxed)) + "\n";
    out += "rubricon_directory_request_duration_seconds_count " + std::to_string(cumulative) + "\n";

    Describe(out, "rubricon_directory_store_errors_total", "Store operations that failed.", "counter");
    out += "rubricon_directory_store_errors_total " + std::to_string(m_storeErrors.load(kRelaxed)) + "\n";

    // With no figure the gauge is left out, so an unknown number is not shown as 0.
    if (entries) {
        Describe(out, "rubricon_directory_entries", "Entries in the directory.", "gauge");
        out += "rubricon_directory_entries " + std::to_string(*entries) + "\n";
    }
    return out;
}

} // namespace rubricon::directory

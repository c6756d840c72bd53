#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ids of the entries under one key word, kept a chunk to a row: ascending
// ids as the differences between neighbours in variable-length integers, so
// that most ids take one or two bytes and a search decodes them in order.
namespace rubricon::directory {

// Chunks a load writes; a chunk that grows past kMaxChunkIds splits in two.
inline constexpr std::size_t kLoadChunkIds = 128;
inline constexpr std::size_t kMaxChunkIds = 256;

// ids must be ascending and distinct.
std::string EncodeIds(const std::vector<std::int64_t>& ids);

// Calls onId(id) for each id of chunk in order until it returns false;
// returns false when it stopped early.
template <typename OnId>
bool ForEachId(std::string_view chunk, OnId onId);

std::vector<std::int64_t> DecodeIds(std::string_view chunk);

namespace detail {
// Reads one varint at pos; pos past the end of chunk ends the chunk.
std::uint64_t ReadVarint(std::string_view chunk, std::size_t& pos);
} // namespace detail

template <typename OnId>
bool ForEachId(std::string_view chunk, OnId onId)
{
    std::size_t pos = 0;
    if (chunk.empty()) {
        return true;
    }
    // The first id is whole, zigzag-coded, since ids may be negative.
    const std::uint64_t first = detail::ReadVarint(chunk, pos);
    std::int64_t id = static_cast<std::int64_t>(first >> 1) ^ -static_cast<std::int64_t>(first & 1);
    if (!onId(id)) {
        return false;
    }
    while (pos < chunk.size()) {
        id += static_cast<std::int64_t>(detail::ReadVarint(chunk, pos));
        if (!onId(id)) {
            return false;
        }
    }
    return true;
}

} // namespace rubricon::directory

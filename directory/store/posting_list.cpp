/*
 * Packs ascending ids into bytes and back, seven bits to a byte, lowest first, the high bit
 * marking that more follow. The ids 5, 7, 300 become the values 10, 2, 293, and so the bytes 0A 02
 * A5 02.
 */
#include "directory/store/posting_list.h"

namespace rubricon::directory {

namespace {

void AppendVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

} // namespace

namespace detail {

std::uint64_t ReadVarint(std::string_view chunk, std::size_t& pos)
{
    std::uint64_t value = 0;
    // Ends after ten bytes at most, or with the chunk; a varint cut short gives the bits read so
    // far.
    for (int shift = 0; pos < chunk.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(chunk[pos++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    return value;
}

} // namespace detail

std::string EncodeIds(const std::vector<std::int64_t>& ids)
{
    std::string chunk;
    chunk.reserve(ids.size() * 2);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i == 0) {
            // Zigzag keeps small negative ids short: -3 becomes 5 and 3 becomes 6.
            AppendVarint(chunk, (static_cast<std::uint64_t>(ids[0]) << 1) ^ static_cast<std::uint64_t>(ids[0] >> 63));
        } else {
            AppendVarint(chunk, static_cast<std::uint64_t>(ids[i] - ids[i - 1]));
        }
    }
    return chunk;
}

std::vector<std::int64_t> DecodeIds(std::string_view chunk)
{
    std::vector<std::int64_t> ids;
    ForEachId(chunk, [&](std::int64_t id) {
        ids.push_back(id);
        return true;
    });
    return ids;
}

} // namespace rubricon::directory

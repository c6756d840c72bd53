#pragma once

#include <cstdint>
#include <optional>

// Entry ids follow the order replies list entries in, with room between
// neighbours, so that a key's ids in id order are its entries in reply order.
namespace rubricon::directory {

// Ids are this far apart after a renumbering, so later entries fit between two neighbours;
// small, because chunks store the differences between ids and small ones take fewer bytes.
inline constexpr std::int64_t kOrderGap = 16;

// An id between the neighbours' (either may be missing), when one is left.
std::optional<std::int64_t> IdBetween(std::optional<std::int64_t> before, std::optional<std::int64_t> after);

} // namespace rubricon::directory

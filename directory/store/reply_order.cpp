/*
 * Picks an id that sorts between two optional neighbours, or one gap beyond a lone one, and
 * returns nothing when no integer is left there.
 */
#include "directory/store/reply_order.h"

#include <limits>
#include <numeric>

namespace rubricon::directory {

std::optional<std::int64_t> IdBetween(std::optional<std::int64_t> before, std::optional<std::int64_t> after)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (!before && !after) {
        return kOrderGap;
    }
    if (!after) {
        return *before <= kMax - kOrderGap ? std::optional(*before + kOrderGap) : std::nullopt;
    }
    if (!before) {
        return *after >= kMin + kOrderGap ? std::optional(*after - kOrderGap) : std::nullopt;
    }
    // The midpoint rounds toward before: 16 and 32 give 24, while 16 and 17 give 16, which is
    // taken.
    const std::int64_t middle = std::midpoint(*before, *after);
    return middle != *before ? std::optional(middle) : std::nullopt;
}

} // namespace rubricon::directory

/*
 * Steps a 64-bit state by a fixed constant and returns a scrambled copy of it.
 */
#include "directory/fill/demo_random.h"

namespace rubricon::directory {

std::uint64_t DemoRandom::Next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace rubricon::directory

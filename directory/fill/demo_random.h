#pragma once

#include <cstddef>
#include <cstdint>

namespace rubricon::directory {

// SplitMix64: the standard library's distributions differ between
// implementations, so whatever is drawn from the demo's lists draws its own
// numbers, the same on every machine.
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t Next();
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
    bool Percent(unsigned percent) { return Below(100) < percent; }
    // In [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t m_state;
};

} // namespace rubricon::directory

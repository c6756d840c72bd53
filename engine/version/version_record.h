#pragma once

#include <cstdint>

namespace rubricon {

// The file version that each executable of the product carries in an ELF
// section of its own, where LeggiVersioneFile finds it by name.
inline constexpr const char* kVersionSectionName = ".rubricon.version";
inline constexpr char kVersionMagic[8] = {'R', 'B', 'C', 'N', 'V', 'E', 'R', '1'};

struct VersionRecord {
    char magic[8];
    std::uint16_t numbers[4]; // most significant first: 2, 0, 1, 0 is "2.0.1.0"
};

} // namespace rubricon

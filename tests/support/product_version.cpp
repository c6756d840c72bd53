#include "product_version.h"

namespace rubricon::test {

namespace {

std::string Join(unsigned major, unsigned minor, unsigned patch, unsigned tweak)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
           std::to_string(tweak);
}

} // namespace

std::string VersionFromNumbers()
{
    return Join(kVersionNumbers[0], kVersionNumbers[1], kVersionNumbers[2], kVersionNumbers[3]);
}

std::string NextVersion()
{
    // There is no carry: a last number of 9 becomes 10.
    return Join(kVersionNumbers[0], kVersionNumbers[1], kVersionNumbers[2], kVersionNumbers[3] + 1u);
}

} // namespace rubricon::test

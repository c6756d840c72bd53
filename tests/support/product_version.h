#pragma once

#include "engine/build_config.h"

#include <string>

// Versions derived from the build configuration's, so that a new version in
// project() changes no test.
namespace rubricon::test {

// The same version assembled from its four numbers.
std::string VersionFromNumbers();

// A version that differs from this one only in its last number.
std::string NextVersion();

} // namespace rubricon::test

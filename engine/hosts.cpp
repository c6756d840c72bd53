/*
 * Chooses the two hosts to contact, each from its environment variable or else from the built-in
 * default.
 */
#include "engine/hosts.h"

#include "engine/build_config.h"

#include <cstdlib>

namespace rubricon {

namespace {

std::string FromVariable(const char* name, const char* fallback)
{
    // A variable set to nothing counts as unset.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

Hosts Hosts::FromEnvironment()
{
    return {FromVariable("RUBRICON_REVERSE_HOST", kDefaultReverseHost),
            FromVariable("RUBRICON_DIRECTORY_HOST", kDefaultDirectoryHost)};
}

} // namespace rubricon

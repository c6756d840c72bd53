/*
 * Chooses each service's host from the environment or the build's default, and turns a host
 * setting into an address. Settings stay as given; the scheme is added only when ServiceAddress is
 * called.
 */
#include "engine/lookup/hosts.h"

#include "engine/build_config.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace rubricon {

namespace {

std::string FromVariable(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // The null test must come first, since an unset variable gives no text to read.
    return value != nullptr && *value != '\0' ? value : fallback;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b);
           });
}

} // namespace

Hosts Hosts::FromEnvironment()
{
    return {FromVariable("RUBRICON_REVERSE_HOST", kDefaultReverseHost),
            FromVariable("RUBRICON_DIRECTORY_HOST", kDefaultDirectoryHost)};
}

std::string ServiceAddress(const std::string& setting)
{
    if (StartsWithNoCase(setting, "http://") || StartsWithNoCase(setting, "https://")) {
        return setting;
    }
    return "http://" + setting;
}

} // namespace rubricon

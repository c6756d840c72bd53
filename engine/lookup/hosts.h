#pragma once

#include <string>

namespace rubricon {

// Where the two web services are: the reverse-lookup site and the directory
// service (which also publishes the latest version). Each is host[:port],
// spoken to over http, or https://host[:port].
struct Hosts {
    std::string reverse;
    std::string directory;

    // The build's defaults, overridden by RUBRICON_REVERSE_HOST and
    // RUBRICON_DIRECTORY_HOST when they are set and not empty.
    static Hosts FromEnvironment();
};

// "scheme://host[:port]" for a host setting: the setting itself when it
// names http or https, else http in front of it.
std::string ServiceAddress(const std::string& setting);

} // namespace rubricon

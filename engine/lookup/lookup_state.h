#pragma once

#include <cstdint>
#include <string>

namespace rubricon {

// The engine's one record per process; nothing of it is ever saved.
struct LookupState {
    std::string RequestURL;
    std::string ProxyHost;
    std::int32_t ProxyPort = 0;
    std::string ContactName;
    std::string ContactAddress;
    std::string ContactCAP;
    std::string ContactTown;
    std::string ContactPhone;
    bool UpdateChecked = false;
};

} // namespace rubricon

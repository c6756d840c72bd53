#include "engine/pages/directory_reply_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// A directory reply made into the list text; only the two reserved words fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon;
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const DirectoryReply read = ReadDirectoryReply(reply);
    if (read.failure.has_value() != (reply == "NORES" || reply == "OOO")) {
        std::abort();
    }
    if (read.failure && read.listText != reply) {
        std::abort();
    }
    if (read.listText.find("~~~~") != std::string::npos) {
        std::abort();
    }
    return 0;
}

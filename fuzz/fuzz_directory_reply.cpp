#include "engine/errors.h"
#include "engine/lookup_engine.h"

#include "silent_window.h"

#include <cstdlib>

// A directory reply read into the list; only the two reserved words fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon;
    fuzz::SilentWindow window;
    LookupEngine engine(window, Hosts {"reverse.example", "directory.example"});
    const std::string path = fuzz::WriteInput(data, size);
    bool failed = false;
    try {
        engine.ParseHTML2(path);
    } catch (const Error&) {
        failed = true;
    }
    if (failed != (window.list == "NORES" || window.list == "OOO"))
        std::abort();
    if (window.list.find("~~~~") != std::string::npos)
        std::abort();
    return 0;
}

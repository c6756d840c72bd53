#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "engine/text_rules.h"

#include "silent_window.h"

#include <cstdlib>

// A page read from its file and cut into a contact; the reply file is gone afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon;
    fuzz::SilentWindow window;
    LookupEngine engine(window, Hosts {"reverse.example", "directory.example"});
    const std::string path = fuzz::WriteInput(data, size);
    bool failed = true;
    try {
        engine.ParseHTML(path);
        const std::string& link = window.card[CardField::link];
        if (link.rfind("http://reverse.example/it/italy/", 0) != 0)
            std::abort();
        // The postal code is cut five characters long at most.
        if (engine.State().ContactCAP.size() > 5)
            std::abort();
        failed = false;
    } catch (const Error&) {
        failed = true;
    }
    // Only the no-result phrase fails a page that opened: the page text is
    // the file without CR and LF, up to a Ctrl-Z.
    std::string page;
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i)
        if (data[i] != '\r' && data[i] != '\n')
            page += static_cast<char>(data[i]);
    if (failed != (TextPos("Non ci sono risultati", page) != 0))
        std::abort();
    return 0;
}

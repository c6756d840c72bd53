#include "engine/pages/reverse_page_reader.h"
#include "engine/text/errors.h"
#include "engine/text/text_rules.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// A page cut into a contact; only the no-result phrase fails it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon;
    constexpr std::string_view kMapBase = "http://reverse.example/it/italy/";
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    bool failed = true;
    try {
        const Contact contact = ReadReversePage(page, kMapBase).contact;
        if (contact.mapLink.rfind(kMapBase, 0) != 0) {
            std::abort();
        }
        // The postal code is cut five characters long at most.
        if (contact.cap.size() > 5) {
            std::abort();
        }
        failed = false;
    } catch (const Error&) {
        failed = true;
    }
    if (failed != (TextPos("Non ci sono risultati", page) != 0)) {
        std::abort();
    }
    return 0;
}

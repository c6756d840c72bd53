#include "engine/http/cookie_jar.h"

#include <cstdlib>
#include <string>

// Set-Cookie values from one reply, then the Cookie header for a later request.
// Input: lines; the first is the request URL's path, the rest Set-Cookie values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon::http;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto firstLine = input.find('\n');
    const std::string path = "/" + input.substr(0, firstLine);
    auto base = ParseUrl("http://www.site.it" + path);
    if (!base) {
        return 0;
    }
    CookieJar jar;
    std::size_t start = firstLine == std::string::npos ? input.size() : firstLine + 1;
    while (start < input.size()) {
        const auto end = std::min(input.find('\n', start), input.size());
        jar.Store(std::string_view(input).substr(start, end - start), *base);
        start = end + 1;
    }
    for (const char* url : {"http://www.site.it/", "http://m.site.it/a/b", "http://site.it/"}) {
        const std::string header = jar.HeaderFor(*ParseUrl(url));
        // What the store sends must fit in one header line.
        if (header.find_first_of("\r\n") != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}

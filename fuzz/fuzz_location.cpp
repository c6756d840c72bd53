#include "engine/http/request.h"
#include "engine/http/url.h"

#include <algorithm>
#include <cstdlib>
#include <string>

// A Location resolved against a base URL; input: base URL, a newline, the Location.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon::http;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string::npos) {
        return 0;
    }
    const auto base = ParseUrl(input.substr(0, newline));
    if (!base) {
        return 0;
    }
    const auto url = ResolveReference(*base, std::string_view(input).substr(newline + 1));
    if (!url) {
        return 0;
    }
    const auto hasDotSegments = [](const std::string& pathAndQuery) {
        const std::string path = pathAndQuery.substr(0, pathAndQuery.find('?'));
        return path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
               path.ends_with("/..") || path.ends_with("/.");
    };
    // The target is an absolute path, and resolving adds no dot segments
    // (a base URL keeps its own, as it was asked for).
    if (url->pathAndQuery.empty() || url->pathAndQuery[0] != '/' ||
        (hasDotSegments(url->pathAndQuery) && !hasDotSegments(base->pathAndQuery))) {
        std::abort();
    }
    // The request never carries a byte that would end its line or its header block.
    const std::string request = BuildGetRequest(*url, false, "");
    const std::string requestLine = request.substr(0, request.find("\r\n"));
    if (request.find("\r\n\r\n") + 4 != request.size() ||
        std::count(requestLine.begin(), requestLine.end(), ' ') != 2) {
        std::abort();
    }
    return 0;
}

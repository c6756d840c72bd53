#include "engine/http/reply_reader.h"
#include "engine/http/request.h"

#include "memory_reply_source.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace rubricon::http;

// Inputs hold the replies of one fetch, one per connection, between these lines.
constexpr std::string_view kNextReply = "\n#next\n";

std::vector<std::string_view> Replies(std::string_view input)
{
    std::vector<std::string_view> replies;
    for (std::size_t at; (at = input.find(kNextReply)) != std::string_view::npos;) {
        replies.push_back(input.substr(0, at));
        input.remove_prefix(at + kNextReply.size());
    }
    replies.push_back(input);
    return replies;
}

// A request head whose lines end in CR LF, with nothing a reply smuggled in:
// no lone CR or LF, no blank line before the end.
bool WellFormedHead(const std::string& head)
{
    if (head.size() < 4 || head.find("\r\n\r\n") != head.size() - 4) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) {
            return false;
        }
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) {
            return false;
        }
    }
    return true;
}

} // namespace

// Whatever the servers of a fetch answer, each reply ends as a body within the
// cap, a redirect to a URL that makes a sound request, or FetchError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The last byte picks how the network cuts the bytes: small pieces, or all at once.
    const std::size_t piece = size == 0 || data[size - 1] >= 0x80 ? 1 << 20 : 1 + data[size - 1] % 32;

    GetLimits limits;
    limits.headerLimit = 8 * 1024;
    limits.bodyLimit = 64 * 1024;
    const auto replies = Replies(input);
    Url url {"http", "example.test", 80, "/page?q=1"};
    CookieJar cookies;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        rubricon::test::MemoryReplySource source(replies[i], piece);
        std::size_t received = 0;
        std::optional<Url> next;
        try {
            next = ReadReply(source, url, cookies, i + 1 < replies.size(), limits,
                             [&](const char*, std::size_t n) { received += n; });
        } catch (const FetchError&) {
            return 0;
        }
        if (received > limits.bodyLimit) {
            __builtin_trap();
        }
        if (!next) {
            return 0;
        }
        const std::string cookie = cookies.HeaderFor(*next);
        if (!WellFormedHead(BuildGetRequest(*next, false, cookie)) ||
            !WellFormedHead(BuildGetRequest(*next, true, cookie))) {
            __builtin_trap();
        }
        if (next->scheme != "http") {
            return 0;
        }
        url = *next;
    }
    return 0;
}

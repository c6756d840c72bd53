/*
 * Reads one reply from a ReplySource and decides what it means for the fetch: a body for the sink,
 * another URL to ask, or a FetchError. ReadReply goes through header, cookies, status and body in
 * that order, with one parser carrying its state from the header into the body. StepError and
 * KindOf sort library error codes into failure kinds, by the code and by the step that met it.
 */
#include "engine/http/reply_reader.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <array>
#include <string>
#include <string_view>

namespace rubricon::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// Reads status lines and headers until a reply that is not "100 Continue".
void ReadFinalHeader(ReplySource& source, std::optional<ReplyParser>& parser, const GetLimits& limits)
{
    // A Beast parser takes a single message, so the reply after a 100 needs a fresh one, and the
    // limits belong to the parser and must be set again.
    do {
        parser.emplace();
        parser->header_limit(limits.headerLimit);
        parser->body_limit(limits.bodyLimit);
        while (!parser->is_header_done()) {
            source.ReadSome(*parser, "read header");
        }
    } while (parser->get().result_int() == 100);
}

// Hands the body to sink in blocks of 64 KiB, the last one what remains,
// however the network cuts it: the file behind sink is written in few calls.
void ReadBody(ReplySource& source, ReplyParser& parser, const BodySink& sink)
{
    std::array<char, 64 * 1024> block;
    std::size_t filled = 0;
    while (!parser.is_done()) {
        parser.get().body().data = block.data() + filled;
        parser.get().body().size = block.size() - filled;
        source.ReadSome(parser, "read body");
        // Beast leaves in size the room it did not use: with 1000 bytes held and 500 more read,
        // size ends at 64036 and filled at 65536 - 64036 = 1500.
        filled = block.size() - parser.get().body().size;
        // Without filled > 0, a chunked body whose end is read after a full block has gone out
        // would hand sink an empty one.
        if (filled == block.size() || (parser.is_done() && filled > 0)) {
            sink(block.data(), filled);
            filled = 0;
        }
    }
}

void StoreCookies(const ReplyParser& parser, const Url& url, CookieJar& cookies)
{
    for (const auto& field : parser.get()) {
        const auto name = field.name_string();
        if (beast::iequals(name, "Set-Cookie") || beast::iequals(name, "Set-Cookie2")) {
            cookies.Store(field.value(), url);
        }
    }
}

// The order of the tests matters: a reset during "read body" must meet the closed test before the
// "read" one, or it would count as a bad reply.
FetchFailureKind KindOf(const std::string& step, const boost::system::error_code& error)
{
    namespace net = boost::asio;
    if (error == beast::error::timeout || error == net::error::timed_out) {
        return FetchFailureKind::timedOut;
    }
    // Only the timer cancels a lookup.
    if (step == "resolve") {
        return error == net::error::operation_aborted ? FetchFailureKind::timedOut : FetchFailureKind::hostNotFound;
    }
    if (error == net::error::connection_refused) {
        return FetchFailureKind::refused;
    }
    if (error == net::error::network_unreachable || error == net::error::host_unreachable) {
        return FetchFailureKind::unreachable;
    }
    if (error == net::error::eof || error == net::error::connection_reset || error == net::error::broken_pipe ||
        error == bhttp::error::end_of_stream || error == bhttp::error::partial_message ||
        error == net::ssl::error::stream_truncated) {
        return FetchFailureKind::closed;
    }
    if (error == bhttp::error::header_limit || error == bhttp::error::body_limit ||
        error == bhttp::error::buffer_overflow) {
        return FetchFailureKind::tooLarge;
    }
    // What is left of a read is a reply that breaks HTTP.
    if (step.starts_with("read")) {
        return FetchFailureKind::badReply;
    }
    return FetchFailureKind::other;
}

} // namespace

FetchError StepError(const std::string& step, const boost::system::error_code& error)
{
    return FetchError({KindOf(step, error), 0, step + ": " + error.message()});
}

std::optional<Url> ReadReply(ReplySource& source, const Url& url, CookieJar& cookies, bool mayRedirect,
                             const GetLimits& limits, const BodySink& sink)
{
    std::optional<ReplyParser> parser;
    ReadFinalHeader(source, parser, limits);
    // Done before the status is judged, so that cookies set by a redirect can go out with the next
    // request.
    StoreCookies(*parser, url, cookies);

    const unsigned status = parser->get().result_int();
    if (status / 100 == 2) {
        // A failure midway leaves sink with the blocks already handed over.
        ReadBody(source, *parser, sink);
        return std::nullopt;
    }
    const auto location = parser->get().find(bhttp::field::location);
    // A 304 is no redirect, and a 3xx without Location gives nothing to follow: both end as
    // httpStatus.
    if (status / 100 != 3 || status == 304 || location == parser->get().end()) {
        throw FetchError({FetchFailureKind::httpStatus, status, "reply status " + std::to_string(status)});
    }
    // The limit counts redirects followed; one more is a failure, not an empty page.
    if (!mayRedirect) {
        throw FetchError({FetchFailureKind::tooManyRedirects, 0, "too many redirects"});
    }
    // The dropped body still counts against the body limit and can still fail the fetch.
    ReadBody(source, *parser, [](const char*, std::size_t) {});
    auto next = ResolveReference(url, std::string_view(location->value().data(), location->value().size()));
    if (!next) {
        throw FetchError({FetchFailureKind::badRedirect, 0, "bad redirect target"});
    }
    return next;
}

} // namespace rubricon::http

#pragma once

#include "engine/http/cookie_jar.h"
#include "engine/http/http_get.h"
#include "engine/http/url.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <optional>
#include <string>

namespace rubricon::http {

using ReplyParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// Where the bytes of one reply come from: the server's connection in a fetch,
// memory in tests and fuzzing, so that both read a reply through the same code.
class ReplySource {
public:
    // Feeds parser the bytes that come next; throws FetchError, naming step,
    // when they break HTTP or stop before the reply is whole.
    virtual void ReadSome(ReplyParser& parser, const char* step) = 0;

protected:
    ~ReplySource() = default;
};

// The failure that error, met at step ("resolve", "connect", "read header"...), stands for.
FetchError StepError(const std::string& step, const boost::system::error_code& error);

// Reads the reply to a GET of url, keeping the cookies it sets. A 2xx hands
// its body to sink and gives nothing; a redirect gives the URL it names, its
// own body read and dropped, or throws when mayRedirect is false; any other
// reply throws FetchError.
std::optional<Url> ReadReply(ReplySource& source, const Url& url, CookieJar& cookies, bool mayRedirect,
                             const GetLimits& limits, const BodySink& sink);

} // namespace rubricon::http

#include "engine/http/http_get.h"

#include "engine/http/cookie_jar.h"
#include "engine/http/exchange_deadline.h"
#include "engine/http/reply_reader.h"
#include "engine/http/request.h"
#include "engine/http/tls_client.h"
#include "engine/http/url.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>

namespace rubricon::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// Beast reads at most this much at a time.
constexpr std::size_t kBlockSize = 64 * 1024;

[[noreturn]] void Fail(const std::string& step, const error_code& error)
{
    throw StepError(step, error);
}

// One TCP connection, with TLS over it for https, every step of it
// asynchronous under a time limit and run to completion before the call
// returns. No step outlasts the deadline of the whole exchange.
class Connection final : public ReplySource {
public:
    Connection(const GetLimits& limits, Clock::time_point deadline) : m_limits(limits), m_deadline(deadline)
    {
        // Beast reads what the buffer has room for, 512 bytes when it is new:
        // room for a whole block makes each read, and each timer re-arm, take that much.
        m_buffer.reserve(kBlockSize);
    }

    // host as a name lookup takes it, without brackets.
    void Open(const std::string& host, int port)
    {
        // The lookup has no timeout of its own: a timer cancels it.
        tcp::resolver resolver(m_io);
        net::steady_timer timer(m_io, StepLimit(m_limits.resolve));
        tcp::resolver::results_type endpoints;
        error_code result = net::error::would_block;
        resolver.async_resolve(host, std::to_string(port), [&](error_code ec, tcp::resolver::results_type found) {
            result = ec;
            endpoints = std::move(found);
            timer.cancel();
        });
        timer.async_wait([&](error_code ec) {
            // Cancelled means the lookup ended first.
            if (!ec) {
                resolver.cancel();
            }
        });
        Run();
        if (result) {
            Fail("resolve", result);
        }

        // The connection must be up within the connect limit, whatever the endpoint count.
        m_stream.expires_after(StepLimit(m_limits.connect));
        m_stream.async_connect(endpoints, [&](error_code ec, const tcp::endpoint&) { result = ec; });
        Run();
        if (result) {
            Fail("connect", result);
        }
    }

    // Asks the proxy for a tunnel to url's host and port; anything but a
    // 2xx answer is a failed fetch, never a reason to go on in the clear.
    void OpenTunnel(const Url& url)
    {
        Send(BuildConnectRequest(url));
        // A 2xx answer to CONNECT has no body: the tunnel starts after its header.
        bhttp::response_parser<bhttp::empty_body> parser;
        parser.skip(true);
        parser.header_limit(m_limits.headerLimit);
        error_code result;
        m_stream.expires_after(StepLimit(m_limits.idle));
        bhttp::async_read_header(m_stream, m_buffer, parser, [&](error_code ec, std::size_t) { result = ec; });
        Run();
        if (result) {
            Fail("read tunnel reply", result);
        }
        const unsigned status = parser.get().result_int();
        if (status / 100 != 2) {
            FetchFailure failure {FetchFailureKind::tunnelRefused, status,
                                  "CONNECT answered " + std::to_string(status)};
            failure.host = url.host;
            throw FetchError(std::move(failure));
        }
        // The server speaks only after our TLS hello; bytes before it are not the server's.
        if (m_buffer.size() != 0) {
            throw FetchError({FetchFailureKind::badReply, 0, "bytes after the tunnel's header"});
        }
    }

    // TLS over the connection, host's certificate verified: from here on
    // every byte goes through it. host is bare, as for Open.
    void StartTls(const std::string& host)
    {
        m_tls.emplace(m_stream, TlsClientContext());
        ExpectPeer(m_tls->native_handle(), host);
        error_code result;
        m_stream.expires_after(StepLimit(m_limits.idle));
        m_tls->async_handshake(net::ssl::stream_base::client, [&](error_code ec) { result = ec; });
        Run();
        if (result) {
            throw HandshakeError(m_tls->native_handle(), host, result);
        }
    }

    void Send(const std::string& request)
    {
        error_code result;
        m_stream.expires_after(StepLimit(m_limits.idle));
        OnStream([&](auto& stream) {
            net::async_write(stream, net::buffer(request), [&](error_code ec, std::size_t) { result = ec; });
        });
        Run();
        if (result) {
            Fail("send", result);
        }
    }

    // One read from the socket, under the idle limit: the limit is on
    // silence, so a reply that keeps coming is stopped only by the deadline.
    void ReadSome(ReplyParser& parser, const char* step) override
    {
        error_code result;
        m_stream.expires_after(StepLimit(m_limits.idle));
        OnStream([&](auto& stream) {
            bhttp::async_read_some(stream, m_buffer, parser, [&](error_code ec, std::size_t) { result = ec; });
        });
        Run();
        // A server that closes without TLS's close_notify ends a reply as a
        // plain close would: the length or the chunking still tells a cut body.
        if (result == net::ssl::error::stream_truncated && parser.got_some()) {
            parser.put_eof(result);
        }
        // need_buffer only says that body bytes wait for a piece to go into.
        if (result && result != bhttp::error::need_buffer) {
            Fail(step, result);
        }
    }

private:
    template <class Operation>
    void OnStream(Operation operation)
    {
        if (m_tls) {
            operation(*m_tls);
        } else {
            operation(m_stream);
        }
    }

    Clock::duration StepLimit(std::chrono::milliseconds limit) const
    {
        const auto left = m_deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            throw FetchError({FetchFailureKind::timedOut, 0, "the exchange took too long"});
        }
        return std::min<Clock::duration>(limit, left);
    }

    void Run()
    {
        m_io.restart();
        m_io.run();
    }

    const GetLimits& m_limits;
    const Clock::time_point m_deadline;
    net::io_context m_io;
    beast::tcp_stream m_stream {m_io};
    std::optional<net::ssl::stream<beast::tcp_stream&>> m_tls;
    beast::flat_buffer m_buffer;
};

} // namespace

void Get(const std::string& urlText, const std::optional<ProxyAddress>& proxy, const BodySink& sink,
         const GetLimits& limits)
{
    auto url = ParseUrl(urlText);
    if (!url) {
        throw FetchError({FetchFailureKind::badUrl, 0, "not a URL: " + urlText});
    }

    const auto deadline =
        std::min(Clock::now() + limits.whole, ExchangeDeadline::Current().value_or(Clock::time_point::max()));
    CookieJar cookies;
    for (int redirects = 0;; ++redirects) {
        const bool secure = url->scheme == "https";
        if (!secure && url->scheme != "http") {
            throw FetchError({FetchFailureKind::unsupportedScheme, 0, "scheme not supported: " + url->scheme});
        }

        // Every request gets a connection of its own, closed when it is answered.
        Connection connection(limits, deadline);
        if (proxy) {
            connection.Open(WithoutBrackets(proxy->host), proxy->port);
        } else {
            connection.Open(WithoutBrackets(url->host), url->port);
        }
        if (secure && proxy) {
            connection.OpenTunnel(*url);
        }
        if (secure) {
            connection.StartTls(WithoutBrackets(url->host));
        }
        // Inside a tunnel the request is the server's own, in origin form.
        connection.Send(BuildGetRequest(*url, proxy && !secure, cookies.HeaderFor(*url)));

        const bool mayRedirect = redirects < limits.maxRedirects;
        auto next = ReadReply(connection, *url, cookies, mayRedirect, limits, sink);
        if (!next) {
            return;
        }
        // What went encrypted must not continue in the clear.
        if (secure && next->scheme == "http") {
            throw FetchError({FetchFailureKind::insecureRedirect, 0, "redirect from https to http"});
        }
        url = std::move(next);
    }
}

} // namespace rubricon::http

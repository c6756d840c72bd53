#include "directory/service/directory_server.h"

#include "engine/text/errors.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace rubricon::directory {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A client that sends nothing for this long loses its connection.
constexpr std::chrono::seconds kIdleLimit {30};
// The pause before accepting again after an accept failed.
constexpr std::chrono::milliseconds kAcceptRetry {100};

// One connection: read a request, answer it, and go on while both sides keep it alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, RequestRouter& router, ReplyRecords records)
        : m_stream(std::move(socket)), m_router(router), m_records(records)
    {
    }

    void Start() { Read(); }

private:
    void Read()
    {
        // A fresh parser per request, each with the same limits.
        m_parser.emplace();
        m_parser->header_limit(kMaxHeaderBytes);
        m_parser->body_limit(0);
        m_stream.expires_after(kIdleLimit);
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t)
    {
        m_started = std::chrono::steady_clock::now();
        m_method = "-";
        m_route = "-";
        if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted) {
            return Close();
        }
        if (error == http::error::header_limit) {
            return Send(Plain(431, "Richiesta non valida: intestazioni troppo lunghe"), false);
        }
        if (error == http::error::body_limit || error == http::error::unexpected_body) {
            return Send(Plain(413, "Richiesta non valida: corpo non ammesso"), false);
        }
        if (error) {
            return Send(Plain(400, "Richiesta non valida"), false);
        }
        const auto& request = m_parser->get();
        if (request.method_string().size() > kLongestMethod) {
            return Send(Plain(400, "Richiesta non valida: metodo troppo lungo"), false);
        }
        m_method = request.method_string();
        m_route = kUnknownRoute;
        const bool head = request.method() == http::verb::head;
        if (request.method() != http::verb::get && !head) {
            auto reply = Plain(405, "Metodo non ammesso");
            reply.set(http::field::allow, "GET, HEAD");
            return Send(std::move(reply), request.keep_alive());
        }
        const HttpReply answer = m_router.Answer(request.target());
        m_route = answer.route;
        http::response<http::string_body> reply {static_cast<http::status>(answer.status), request.version()};
        reply.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) {
            reply.set(name, value);
        }
        reply.body() = answer.body;
        reply.prepare_payload();
        if (head) {
            // The headers, Content-Length included, are those of the GET; a body would be read as the next reply.
            reply.body().clear();
        }
        Send(std::move(reply), request.keep_alive());
    }

    static http::response<http::string_body> Plain(unsigned status, const std::string& text)
    {
        http::response<http::string_body> reply {static_cast<http::status>(status), 11};
        reply.set(http::field::content_type, "text/plain; charset=windows-1252");
        reply.body() = text;
        reply.prepare_payload();
        return reply;
    }

    void Send(http::response<http::string_body>&& reply, bool keepAlive)
    {
        reply.set(http::field::server, "rubricon-directory");
        reply.keep_alive(keepAlive);
        m_reply = std::make_shared<http::response<http::string_body>>(std::move(reply));
        m_stream.expires_after(kIdleLimit);
        http::async_write(m_stream, *m_reply,
                          beast::bind_front_handler(&Session::OnWrite, shared_from_this(), keepAlive));
    }

    void OnWrite(bool keepAlive, beast::error_code error, std::size_t)
    {
        const auto duration = std::chrono::steady_clock::now() - m_started;
        m_records.metrics.CountReply(m_reply->result_int(), duration);
        m_records.log.Write(m_method, m_route, m_reply->result_int(), duration);
        if (error || !keepAlive) {
            return Close();
        }
        m_reply.reset();
        Read();
    }

    void Close()
    {
        beast::error_code ignored;
        // The peer may already be gone; there is nobody left to tell.
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    std::shared_ptr<http::response<http::string_body>> m_reply;
    RequestRouter& m_router;
    ReplyRecords m_records;
    // What the log and the counters say of the request being answered.
    std::chrono::steady_clock::time_point m_started;
    std::string m_method;
    std::string_view m_route;
};

} // namespace

DirectoryServer::DirectoryServer(asio::io_context& context, const tcp::endpoint& endpoint, RequestRouter& router,
                                 ReplyRecords records)
    : DirectoryServer(endpoint, {ServiceLane {context, router}}, records)
{
}

DirectoryServer::DirectoryServer(const tcp::endpoint& endpoint, std::vector<ServiceLane> lanes, ReplyRecords records)
    : m_lanes(std::move(lanes)), m_records(records), m_acceptor(m_lanes.front().context),
      m_retry(m_lanes.front().context)
{
    beast::error_code error;
    m_acceptor.open(endpoint.protocol(), error);
    if (!error) {
        m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        m_acceptor.bind(endpoint, error);
    }
    if (!error) {
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) {
        // Only the synchronous accepts that empty the listen queue use this.
        m_acceptor.non_blocking(true, error);
    }
    if (error) {
        throw Error("impossibile mettersi in ascolto su " + endpoint.address().to_string() + ":" +
                    std::to_string(endpoint.port()) + ": " + error.message());
    }
}

unsigned short DirectoryServer::Port() const
{
    return m_acceptor.local_endpoint().port();
}

void DirectoryServer::Start()
{
    Accept();
}

void DirectoryServer::Stop()
{
    beast::error_code ignored;
    // Closing cancels the pending accept; an error here changes nothing.
    m_acceptor.close(ignored);
    m_retry.cancel();
}

ServiceLane& DirectoryServer::NextLane()
{
    ServiceLane& lane = m_lanes[m_nextLane];
    m_nextLane = (m_nextLane + 1) % m_lanes.size();
    return lane;
}

void DirectoryServer::Accept()
{
    ServiceLane& lane = NextLane();
    m_acceptor.async_accept(lane.context, [this, &lane](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            // Out of descriptors, mostly: trying again at once would fail at once,
            // spinning the processor until some client leaves.
            m_retry.expires_after(kAcceptRetry);
            m_retry.async_wait([this](beast::error_code waitError) {
                if (!waitError) {
                    Accept();
                }
            });
            return;
        }
        // The socket belongs to the lane's context, so its handlers run on the lane's thread.
        asio::post(lane.context, [session = std::make_shared<Session>(std::move(socket), lane.router, m_records)] {
            session->Start();
        });
        AcceptWaiting();
        Accept();
    });
}

void DirectoryServer::AcceptWaiting()
{
    // One asynchronous accept completes per turn of the event loop, behind every
    // busy session's handler; a hundred clients arriving at once would then wait
    // seconds in the listen queue. Taking all that are already waiting keeps a new
    // client's first answer as quick as anyone else's.
    for (;;) {
        ServiceLane& lane = m_lanes[m_nextLane];
        beast::error_code error;
        tcp::socket socket {lane.context};
        m_acceptor.accept(socket, error);
        if (error) {
            return; // would_block: the queue is empty; any other error shows on the next async accept
        }
        NextLane();
        asio::post(lane.context, [session = std::make_shared<Session>(std::move(socket), lane.router, m_records)] {
            session->Start();
        });
    }
}

} // namespace rubricon::directory

#pragma once

#include "directory/request_router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace rubricon::directory {

// The longest request line plus headers the service reads.
inline constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;

// HTTP/1.1 with keep-alive on one io_context: every session answers its
// requests one at a time through the router.
class DirectoryServer {
public:
    // Listens at once; throws Error when the address cannot be used (busy port).
    DirectoryServer(boost::asio::io_context& context, const boost::asio::ip::tcp::endpoint& endpoint,
                    RequestRouter& router);

    unsigned short Port() const;
    void Start();
    void Stop();

private:
    void Accept();
    void AcceptWaiting();

    boost::asio::io_context& m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    RequestRouter& m_router;
};

} // namespace rubricon::directory

#pragma once

#include "directory/service/request_log.h"
#include "directory/service/request_router.h"
#include "directory/service/service_metrics.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <vector>

namespace rubricon::directory {

// The longest request line plus headers the service reads.
inline constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;
// The longest method a request may name: the longest registered one is 17
// bytes, and whatever a request names is copied into the request log.
inline constexpr std::size_t kLongestMethod = 20;

// One thread's share of the service: the event loop that thread runs, and the
// router, with a store connection of its own, that answers its connections.
struct ServiceLane {
    boost::asio::io_context& context;
    RequestRouter& router;
};

// Where every lane reports each reply it sends.
struct ReplyRecords {
    ServiceMetrics& metrics;
    RequestLog& log;
};

// HTTP/1.1 with keep-alive: each connection stays on one lane, whose router
// answers its requests one at a time. HEAD is answered as GET, without the body.
class DirectoryServer {
public:
    // Listens at once, accepting on the first lane's context and handing the
    // connections to the lanes in turn; throws Error when the address cannot be used (busy port).
    DirectoryServer(const boost::asio::ip::tcp::endpoint& endpoint, std::vector<ServiceLane> lanes,
                    ReplyRecords records);
    // Everything on one lane.
    DirectoryServer(boost::asio::io_context& context, const boost::asio::ip::tcp::endpoint& endpoint,
                    RequestRouter& router, ReplyRecords records);

    unsigned short Port() const;
    void Start();
    void Stop();

private:
    void Accept();
    void AcceptWaiting();
    // The lane the next connection goes to.
    ServiceLane& NextLane();

    std::vector<ServiceLane> m_lanes;
    ReplyRecords m_records;
    std::size_t m_nextLane = 0;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};

} // namespace rubricon::directory

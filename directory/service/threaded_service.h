#pragma once

#include "directory/service/directory_server.h"
#include "directory/service/request_log.h"
#include "directory/service/request_router.h"
#include "directory/service/service_metrics.h"
#include "directory/store/directory_store.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rubricon::directory {

// The service on several threads, each running its own event loop with its
// own read-only connection to the store, so no thread waits for another's search.
class ThreadedService {
public:
    // Opens threads connections to the store at location and listens at once,
    // writing a line per request to log; throws StoreError or Error as the store and the server do.
    ThreadedService(const std::string& location, const ServiceSettings& settings,
                    const boost::asio::ip::tcp::endpoint& endpoint, unsigned threads, std::ostream& log);
    ThreadedService(const ThreadedService&) = delete;
    ThreadedService& operator=(const ThreadedService&) = delete;
    ~ThreadedService();

    unsigned short Port() const;
    // Serves on the calling thread and on the others until Stop.
    void Run();
    // From any thread, before or during Run.
    void Stop();
    // The first lane's event loop, where signals can be waited for.
    boost::asio::io_context& MainContext();

private:
    struct Lane;

    // Shared by every lane, so first in and last out.
    ServiceMetrics m_metrics;
    RequestLog m_log;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::optional<DirectoryServer> m_server;
};

// How many threads serve when nobody says: one per processor.
unsigned DefaultServiceThreads();

} // namespace rubricon::directory

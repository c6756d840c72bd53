/*
 * Runs one server over several event loops, one per lane. The constructor builds the lanes and
 * hands the server references to their contexts and routers, then starts it; Run gives lane 0 the
 * calling thread and each further lane a thread of its own. Metrics and log are the state that the
 * lanes share. Stop acts through lane 0's loop, whose end makes Run stop the others.
 */
#include "directory/service/threaded_service.h"

#include "directory/service/request_router.h"
#include "directory/store/open_store.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <thread>

namespace rubricon::directory {

struct ThreadedService::Lane {
    Lane(const std::string& location, const ServiceSettings& settings, ServiceMetrics& metrics)
        : store(OpenStore(location, StoreMode::read)), router(*store, settings, metrics)
    {
    }

    // Before the router, which is built on a reference to the store.
    std::unique_ptr<DirectoryStore> store;
    RequestRouter router;
    // Last, so that its connections go before the router they answer through.
    boost::asio::io_context context {1};
};

ThreadedService::ThreadedService(const std::string& location, const ServiceSettings& settings,
                                 const boost::asio::ip::tcp::endpoint& endpoint, unsigned threads, std::ostream& log)
    : m_log(log)
{
    std::vector<ServiceLane> lanes;
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        // Each lane sits behind a pointer, so the references taken on the next line stay valid as
        // m_lanes grows.
        m_lanes.push_back(std::make_unique<Lane>(location, settings, m_metrics));
        lanes.push_back({m_lanes.back()->context, m_lanes.back()->router});
    }
    m_server.emplace(endpoint, std::move(lanes), ReplyRecords {m_metrics, m_log});
    m_server->Start();
}

ThreadedService::~ThreadedService() = default;

unsigned short ThreadedService::Port() const
{
    return m_server->Port();
}

boost::asio::io_context& ThreadedService::MainContext()
{
    return m_lanes.front()->context;
}

void ThreadedService::Run()
{
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < m_lanes.size(); ++i) {
        others.emplace_back([&context = m_lanes[i]->context] {
            // A lane with no connection yet must still wait for some.
            const auto busy = boost::asio::make_work_guard(context);
            context.run();
        });
    }
    // This run has no work guard: it returns once stopped or out of work.
    MainContext().run();
    // Ends the guarded loops; without it the jthreads' destructors would wait for them forever.
    for (const auto& lane : m_lanes) {
        lane->context.stop();
    }
}

void ThreadedService::Stop()
{
    // Posted so that the server is stopped on lane 0's thread, not the caller's. Before Run, the
    // handler waits in the queue.
    boost::asio::post(MainContext(), [this] {
        m_server->Stop();
        for (const auto& lane : m_lanes) {
            lane->context.stop();
        }
    });
}

unsigned DefaultServiceThreads()
{
    // hardware_concurrency gives 0 when the count is unknown.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace rubricon::directory

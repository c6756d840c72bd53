/*
 * Keeps a TCP connection to the monitor alive as a loop of asynchronous steps: resolve, connect,
 * read line after line, and after a failure wait and start again. Each completion handler starts
 * the next step, so the io_context does not run out of work and Run stays inside it until Stop.
 * The handlers all run on Run's thread and share the state in Parts without a lock; only the stop
 * flag is touched from other threads.
 */
#include "engine/calls/monitor_follower.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>

#include <algorithm>
#include <atomic>

namespace rubricon {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::chrono::seconds kFirstBackOff {1};
constexpr std::chrono::seconds kLongestBackOff {60};

} // namespace

// From zero the waits run 1, 2, 4, 8, 16, 32 and then 60 seconds, where doubling would give 64.
std::chrono::seconds NextBackOff(std::chrono::seconds last)
{
    if (last < kFirstBackOff) {
        return kFirstBackOff;
    }
    return std::min(last * 2, kLongestBackOff);
}

// The pending operations capture this, so the object must stay alive and in place for as long as
// Run is working.
struct MonitorFollower::Parts {
    Parts(MonitorAddress monitor, LineHandler lines, StatusHandler status)
        : address(std::move(monitor)), onLine(std::move(lines)), onStatus(std::move(status))
    {
    }

    void Tell(MonitorStatus::Kind kind, boost::system::error_code error = {}, std::chrono::seconds wait = {})
    {
        if (!stopped) {
            onStatus(MonitorStatus {kind, error, wait});
        }
    }

    void Connect()
    {
        // Counts for one connection only: Closed reads it to decide whether the back-off starts
        // over.
        spoke = false;
        resolver.async_resolve(address.host, address.port,
                               [this](const boost::system::error_code& error, tcp::resolver::results_type endpoints) {
                                   if (error) {
                                       return Unreachable(error);
                                   }
                                   // Tries the resolved endpoints in turn and fails only when none
                                   // of them accepts.
                                   net::async_connect(socket, endpoints,
                                                      [this](const boost::system::error_code& failed, const auto&) {
                                                          if (failed) {
                                                              return Unreachable(failed);
                                                          }
                                                          Connected();
                                                      });
                               });
    }

    void Unreachable(const boost::system::error_code& error)
    {
        Tell(MonitorStatus::Kind::unreachable, error);
        WaitAndRetry();
    }

    void Connected()
    {
        boost::system::error_code ignored;
        // The router keeps the connection quiet between calls for hours; without keep-alive a dead one goes unnoticed.
        socket.set_option(net::socket_base::keep_alive(true), ignored);
        Tell(MonitorStatus::Kind::connected);
        Read();
    }

    void Read()
    {
        // The size covers the first line with its end. The buffer may already hold further lines,
        // which the next Read delivers without waiting for the network.
        net::async_read_until(socket, buffer, '\n', [this](const boost::system::error_code& error, std::size_t size) {
            // The buffer reached its limit with no line end in it. This is an error code too, so
            // it has to be told apart before the general case.
            if (error == net::error::not_found) {
                Tell(MonitorStatus::Kind::lineTooLong);
                return Closed();
            }
            if (error) {
                // A last line without its end still counts when the connection closes after it.
                if (buffer.size() > 0) {
                    Line(buffer.size());
                }
                Tell(MonitorStatus::Kind::dropped, error);
                return Closed();
            }
            Line(size);
            Read();
        });
    }

    // The first size bytes of the buffer, their line end dropped.
    void Line(std::size_t size)
    {
        // The text is copied out before consume, which invalidates the iterators.
        const auto begin = net::buffers_begin(buffer.data());
        std::string line(begin, begin + static_cast<std::ptrdiff_t>(size));
        buffer.consume(size);
        if (line.ends_with('\n')) {
            line.pop_back();
        }
        spoke = true;
        if (!stopped) {
            onLine(line);
        }
    }

    void Closed()
    {
        boost::system::error_code ignored;
        socket.close(ignored);
        // What is left of the old connection must not be joined to the first line of the next.
        buffer.consume(buffer.size());
        // A router that accepts and closes at once is waited for like one that refuses.
        if (spoke) {
            // Zero makes NextBackOff answer one second again.
            backOff = std::chrono::seconds(0);
        }
        WaitAndRetry();
    }

    void WaitAndRetry()
    {
        backOff = NextBackOff(backOff);
        Tell(MonitorStatus::Kind::waiting, {}, backOff);
        timer.expires_after(backOff);
        timer.async_wait([this](const boost::system::error_code& error) {
            if (!error) {
                Connect();
            }
        });
    }

    const MonitorAddress address;
    const LineHandler onLine;
    const StatusHandler onStatus;
    // Declared before the resolver, socket and timer, which use it and so must be destroyed first.
    net::io_context io;
    tcp::resolver resolver {io};
    tcp::socket socket {io};
    net::steady_timer timer {io};
    net::streambuf buffer {kLongestMonitorLine};
    std::chrono::seconds backOff {0};
    bool spoke = false;
    std::atomic<bool> stopped {false};
};

MonitorFollower::MonitorFollower(MonitorAddress address, LineHandler onLine, StatusHandler onStatus)
    : m_parts(std::make_unique<Parts>(std::move(address), std::move(onLine), std::move(onStatus)))
{
}

// Defined here because unique_ptr needs the complete Parts to delete it.
MonitorFollower::~MonitorFollower() = default;

void MonitorFollower::Run()
{
    // The first operation must be pending before run, which returns at once when it has no work.
    m_parts->Connect();
    m_parts->io.run();
}

void MonitorFollower::Stop()
{
    // The flag goes first: a handler already running then makes no further calls to the user's
    // functions while the loop is being stopped.
    m_parts->stopped = true;
    m_parts->io.stop();
}

} // namespace rubricon

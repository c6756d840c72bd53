#include "lookup/caller_id/monitor_connection.h"

#include "lookup/output/system_text.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>

#include <istream>
#include <thread>

namespace rubricon::lookup {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::chrono::seconds kFirstBackOff {1};
constexpr std::chrono::seconds kLongestBackOff {60};
constexpr std::size_t kLongestLine = 64 * 1024;

// What a connection gave before it ended.
enum class ConnectionEnd {
    // Refused, or closed before a whole line: tried again after a growing wait.
    fruitless,
    // The router spoke; the next attempt waits the shortest time.
    afterLines,
};

// One connection, read to its end.
ConnectionEnd ReadOneConnection(const MonitorAddress& address, const std::function<void(const std::string&)>& onLine,
                                std::ostream& err)
{
    net::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    const auto endpoints = tcp::resolver(io).resolve(address.host, address.port, error);
    if (!error) {
        net::connect(socket, endpoints, error);
    }
    if (error) {
        err << "rubricon-lookup ascolta: " << address.host << ":" << address.port << " non risponde ("
            << SystemErrorText(error) << ")\n"
            << std::flush;
        return ConnectionEnd::fruitless;
    }
    // The router keeps the connection quiet between calls for hours.
    socket.set_option(net::socket_base::keep_alive(true), error);
    err << "rubricon-lookup ascolta: in ascolto su " << address.host << ":" << address.port << "\n" << std::flush;
    // A line longer than any the router writes ends the connection rather than filling the memory.
    net::streambuf buffer(kLongestLine);
    std::istream lines(&buffer);
    std::string line;
    bool spoke = false;
    for (;;) {
        net::read_until(socket, buffer, '\n', error);
        // The buffer is full of one line's start: nothing of it is a call.
        if (error == net::error::not_found) {
            break;
        }
        // A last line without its end still counts when the connection closes after it.
        while (std::getline(lines, line)) {
            if (lines.eof() && !error) {
                // Incomplete: put it back for the next read.
                std::ostream(&buffer) << line;
                break;
            }
            onLine(line);
            spoke = true;
        }
        lines.clear();
        if (error) {
            break;
        }
    }
    if (error == net::error::not_found) {
        err << "rubricon-lookup ascolta: il monitor delle chiamate ha mandato una riga di oltre " << kLongestLine / 1024
            << " KB: connessione chiusa\n"
            << std::flush;
        return ConnectionEnd::fruitless;
    }
    err << "rubricon-lookup ascolta: connessione interrotta (" << SystemErrorText(error) << ")\n" << std::flush;
    return spoke ? ConnectionEnd::afterLines : ConnectionEnd::fruitless;
}

} // namespace

std::chrono::seconds NextBackOff(std::chrono::seconds last)
{
    if (last < kFirstBackOff) {
        return kFirstBackOff;
    }
    return std::min(last * 2, kLongestBackOff);
}

void FollowCallMonitor(const MonitorAddress& address, const std::function<void(const std::string&)>& onLine,
                       std::ostream& err)
{
    std::chrono::seconds backOff {0};
    for (;;) {
        // The back-off starts over once the router has spoken; a router that
        // accepts and closes at once is waited for like one that refuses.
        if (ReadOneConnection(address, onLine, err) == ConnectionEnd::afterLines) {
            backOff = std::chrono::seconds(0);
        }
        backOff = NextBackOff(backOff);
        err << "rubricon-lookup ascolta: nuovo tentativo tra " << backOff.count() << " s\n" << std::flush;
        std::this_thread::sleep_for(backOff);
    }
}

} // namespace rubricon::lookup

/*
 * Plays scripted text to clients from a thread of its own, one connection after another. The
 * constructor opens the listener before it starts Serve, so a client can connect as soon as the
 * object exists. The test and the thread share the atomics m_stopping and m_accepted.
 */
#include "scripted_call_monitor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace rubricon::test {

namespace {

// Turns {"a", "b"} into {{"a"}, {"b"}}, one connection per text.
std::vector<std::vector<std::string>> OnePieceEach(const std::vector<std::string>& connections)
{
    std::vector<std::vector<std::string>> pieces;
    for (const auto& text : connections) {
        pieces.push_back({text});
    }
    return pieces;
}

} // namespace

// m_thread is declared last, so the other members are ready when Serve starts to use them.
ScriptedCallMonitor::ScriptedCallMonitor(InPieces, std::vector<std::vector<std::string>> connections)
    : m_listener(ListenOnLoopback(4)), m_connections(std::move(connections)), m_thread([this] { Serve(); })
{
}

ScriptedCallMonitor::ScriptedCallMonitor(const std::vector<std::string>& connections)
    : ScriptedCallMonitor(InPieces {}, OnePieceEach(connections))
{
}

ScriptedCallMonitor::~ScriptedCallMonitor()
{
    // The flag goes first, then the shutdown wakes a blocked accept. The descriptor is closed
    // after the join, so Serve never accepts on a reused number.
    m_stopping = true;
    ::shutdown(m_listener.fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener.fd);
}

void ScriptedCallMonitor::Serve()
{
    int held = -1;
    for (std::size_t i = 0; i < m_connections.size() && !m_stopping; ++i) {
        const int fd = ::accept(m_listener.fd, nullptr, nullptr);
        if (fd < 0) {
            break;
        }
        ++m_accepted;
        for (std::size_t piece = 0; piece < m_connections[i].size(); ++piece) {
            // A pause between pieces lets the reader take each in a read of its own.
            if (piece > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            const std::string& text = m_connections[i][piece];
            (void)!::write(fd, text.data(), text.size());
        }
        if (i + 1 < m_connections.size()) {
            ::close(fd);
        } else {
            // Left open so that its reader meets silence, not a close.
            held = fd;
        }
    }
    // Anything else is refused until the test ends.
    while (!m_stopping) {
        // Such a connection is accepted and closed at once, without counting in m_accepted.
        const int fd = ::accept(m_listener.fd, nullptr, nullptr);
        if (fd < 0) {
            break;
        }
        ::close(fd);
    }
    if (held >= 0) {
        ::close(held);
    }
}

} // namespace rubricon::test

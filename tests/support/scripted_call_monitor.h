#pragma once

#include "loopback.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::test {

// A router's call monitor on 127.0.0.1 replaying recorded lines: each
// connection gets its pieces in order, each piece written on its own so that
// a line cut between two pieces reaches the reader in two reads; all but the
// last connection are then dropped, the last is held until the end.
class ScriptedCallMonitor {
public:
    // Tells the constructor that each connection comes as its pieces.
    struct InPieces {};

    ScriptedCallMonitor(InPieces, std::vector<std::vector<std::string>> connections);
    // One piece per connection.
    explicit ScriptedCallMonitor(const std::vector<std::string>& connections);
    ScriptedCallMonitor(const ScriptedCallMonitor&) = delete;
    ScriptedCallMonitor& operator=(const ScriptedCallMonitor&) = delete;
    ~ScriptedCallMonitor();

    int Port() const { return m_listener.port; }
    int Accepted() const { return m_accepted; }

private:
    void Serve();

    LoopbackListener m_listener;
    std::vector<std::vector<std::string>> m_connections;
    std::atomic<bool> m_stopping {false};
    std::atomic<int> m_accepted {0};
    std::thread m_thread;
};

} // namespace rubricon::test

#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rubricon::test {

// What the server does with one request: send the pieces in order, each
// after its delay, then close the connection or keep it for the next request.
struct ScriptedReply {
    struct Piece {
        std::string bytes;
        std::chrono::milliseconds delay {0};
        // The bytes go out this many times in a row, so that a huge reply needs no huge string.
        std::size_t repeat = 1;
    };
    std::vector<Piece> pieces;
    bool keepOpen = false;
    // Never answer; the connection stays open until the server stops.
    bool hang = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A whole reply with a Content-Length header after the given headers.
ScriptedReply Reply(int status, const std::string& body = {}, const HeaderList& headers = {});
// A reply whose body goes out in the chunked coding, one chunk per element.
ScriptedReply ChunkedReply(int status, const std::vector<std::string>& chunks, const HeaderList& headers = {});
// Raw bytes as they are, then close.
ScriptedReply RawReply(const std::string& bytes);

// An HTTP server on 127.0.0.1 that answers each request with the next
// scripted reply and records the raw bytes of every request it received
// (up to and including the blank line). A request with no reply left gets
// the connection closed.
class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;
    ~ScriptedHttpServer();

    int Port() const { return m_port; }
    // "127.0.0.1:PORT", as a host setting or a proxy would name it.
    std::string HostPort() const;

    void Add(ScriptedReply reply);
    // Once the scripted replies are used up, each request (its raw bytes)
    // gets what responder makes of it; it may run on several threads at once.
    void AnswerWith(std::function<ScriptedReply(const std::string& request)> responder);
    std::vector<std::string> Requests() const;
    int Connections() const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitOrStop(std::chrono::milliseconds delay);

    int m_listenFd = -1;
    int m_port = 0;
    int m_wakeFds[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::deque<ScriptedReply> m_replies;
    std::function<ScriptedReply(const std::string& request)> m_responder;
    std::vector<std::string> m_requests;
    std::vector<int> m_clientFds;
    int m_connections = 0;
    std::vector<std::thread> m_clients;
    std::thread m_acceptor;
};

} // namespace rubricon::test

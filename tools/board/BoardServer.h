#pragma once

#include <chrono>
#include <memory>
#include <string>

class BoardDatabase;
class RateLimit;
class Verifier;

namespace httplib {
class Server;
}

// The board's interface over HTTP (docs/board-api.md): submissions played by the verifier
// and kept in the database, the best games, their replays, and whether the board is up.
class BoardServer {
public:
    struct Limits {
        // Connections served at once; more wait for one of these to end.
        int connections { 64 };
        // How long a connection may wait for its next request.
        std::chrono::seconds ioTimeout { 5 };
        // How long one request may take to arrive, head and body, however it trickles in;
        // and its answer to be taken.
        std::chrono::seconds requestTime { 20 };
        // Requests one connection may make before it is closed.
        int requestsPerConnection { 100 };
        // How long a submission waits for a free verifier before it is answered 503.
        std::chrono::milliseconds queueWait { 30'000 };
        // The client's address from the proxy's X-Forwarded-For rather than the socket.
        bool behindProxy { false };
    };

    BoardServer(BoardDatabase& database, Verifier& verifier, RateLimit& rateLimit, Limits limits);
    ~BoardServer();

    // Binds the address (port 0: any free one); the port bound, or 0 when it cannot be bound.
    int bind(const std::string& host, int port);
    // Serves until stop().
    bool serve();
    void stop();

private:
    void route();

    BoardDatabase& m_database; // not owned
    Verifier& m_verifier; // not owned
    RateLimit& m_rateLimit; // not owned
    Limits m_limits;
    std::unique_ptr<httplib::Server> m_server;
};

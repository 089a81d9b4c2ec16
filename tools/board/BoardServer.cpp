#include "tools/board/BoardServer.h"

#include "tools/board/BoardDatabase.h"
#include "tools/board/RateLimit.h"
#include "tools/board/Submission.h"
#include "tools/board/Verifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 60'000));
}

// A connection as the library reads and writes it, held to the board's limits: each request
// must arrive whole within its time however slowly it trickles in, its head (request line
// and headers) within headBytes, and the whole of it within the body's limit besides; an
// answer must be taken by the client within the same time.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int socket, std::chrono::seconds requestTime, size_t headBytes, size_t requestBytes)
        : m_socket(socket)
        , m_requestTime(requestTime)
        , m_headBytes(headBytes)
        , m_requestBytes(requestBytes)
    {
    }

    // A new request on the connection: its time and its bytes start again.
    void startRequest()
    {
        m_readUntil = Clock::now() + m_requestTime;
        m_writeUntil.reset();
        m_delivered = 0;
        m_headEnded = false;
        m_lineEnds = 0;
    }
    bool hasBuffered() const { return m_start < m_end; }

    bool is_readable() const override { return hasBuffered() || wait(POLLIN, m_readUntil); }
    bool is_writable() const override { return wait(POLLOUT, writeUntil()); }

    ssize_t read(char* to, size_t size) override
    {
        if (!hasBuffered()) {
            if (!wait(POLLIN, m_readUntil))
                return -1;
            ssize_t got;
            do
                got = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                return got;
            m_start = 0;
            m_end = static_cast<size_t>(got);
        }
        size_t taken = std::min(size, m_end - m_start);
        for (size_t i = 0; i < taken; ++i)
            noteByte(m_buffer[m_start + i]);
        if (!m_headEnded && m_delivered > m_headBytes) {
            // Said once, plainly, before the connection is closed; the library's own answer
            // to the head it could not read is not sent after it.
            if (!m_headRefused) {
                constexpr std::string_view refusal = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
                                                     "Content-Type: application/json\r\nContent-Length: 41\r\n\r\n"
                                                     "{\"error\":\"the request's head is too long\"}\n";
                write(refusal.data(), refusal.size());
                m_headRefused = true;
            }
            return -1;
        }
        if (m_delivered > m_requestBytes)
            return -1;
        std::memcpy(to, m_buffer + m_start, taken);
        m_start += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* from, size_t size) override
    {
        if (m_headRefused || !wait(POLLOUT, writeUntil()))
            return -1;
        ssize_t sent;
        do
            sent = ::send(m_socket, from, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    int socket() const override { return m_socket; }

private:
    void noteByte(char c)
    {
        ++m_delivered;
        if (m_headEnded)
            return;
        // The head ends at its first empty line.
        if (c == '\n') {
            if (++m_lineEnds == 2)
                m_headEnded = true;
        } else if (c != '\r') {
            m_lineEnds = 0;
        }
    }

    Clock::time_point writeUntil() const
    {
        if (!m_writeUntil)
            m_writeUntil = Clock::now() + m_requestTime;
        return *m_writeUntil;
    }

    bool wait(short event, Clock::time_point until) const
    {
        for (;;) {
            pollfd waiting { m_socket, event, 0 };
            int ready = ::poll(&waiting, 1, millisecondsUntil(until));
            if (ready < 0 && errno == EINTR)
                continue;
            return ready > 0 && (waiting.revents & (event | POLLHUP | POLLERR));
        }
    }

    template<typename Name>
    void address(Name name, std::string& ip, int& port) const
    {
        sockaddr_storage storage {};
        socklen_t length = sizeof storage;
        ip.clear();
        port = -1;
        if (name(m_socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] {};
        if (storage.ss_family == AF_INET) {
            auto* inet = reinterpret_cast<sockaddr_in*>(&storage);
            ::inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text);
            port = ntohs(inet->sin_port);
        } else if (storage.ss_family == AF_INET6) {
            auto* inet6 = reinterpret_cast<sockaddr_in6*>(&storage);
            ::inet_ntop(AF_INET6, &inet6->sin6_addr, text, sizeof text);
            port = ntohs(inet6->sin6_port);
        }
        ip = text;
    }

    int m_socket;
    std::chrono::seconds m_requestTime;
    size_t m_headBytes;
    size_t m_requestBytes;
    Clock::time_point m_readUntil {};
    mutable std::optional<Clock::time_point> m_writeUntil;
    size_t m_delivered { 0 };
    bool m_headEnded { false };
    bool m_headRefused { false };
    int m_lineEnds { 0 };
    char m_buffer[16 * 1024];
    size_t m_start { 0 };
    size_t m_end { 0 };
};

}

// The library's server with each connection read through a GuardedStream.
class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(const BoardServer::Limits& limits)
        : m_limits(limits)
    {
    }

    // The library listens with room for 5 connections not yet taken; a burst of clients
    // connecting at once overflows that and some are reset. Listening again widens it.
    bool widenBacklog()
    {
        return ::listen(svr_sock_, SOMAXCONN) == 0;
    }

private:
    bool process_and_close_socket(int socket) override
    {
        constexpr size_t headBytes = 16 * 1024;
        GuardedStream stream(socket, m_limits.requestTime, headBytes, headBytes + Submission::maxBodyBytes);
        bool served = true;
        for (int left = m_limits.requestsPerConnection; left > 0 && is_running(); --left) {
            // Between requests a connection may wait for the next one only so long.
            if (!stream.hasBuffered()) {
                pollfd waiting { socket, POLLIN, 0 };
                int ready;
                do
                    ready = ::poll(&waiting, 1, static_cast<int>(m_limits.ioTimeout.count() * 1000));
                while (ready < 0 && errno == EINTR);
                if (ready <= 0)
                    break;
            }
            stream.startRequest();
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed)
                break;
        }
        // What the client still sends is read and dropped for a moment, so that closing does
        // not reset the connection before the client has read its answer.
        ::shutdown(socket, SHUT_WR);
        auto until = Clock::now() + std::chrono::seconds(1);
        char dropped[16 * 1024];
        for (size_t total = 0; total < Submission::maxBodyBytes;) {
            pollfd waiting { socket, POLLIN, 0 };
            if (::poll(&waiting, 1, millisecondsUntil(until)) <= 0)
                break;
            ssize_t got = ::recv(socket, dropped, sizeof dropped, 0);
            if (got <= 0)
                break;
            total += static_cast<size_t>(got);
        }
        ::close(socket);
        return served;
    }

    BoardServer::Limits m_limits;
};

namespace {

constexpr const char* json = "application/json";
constexpr int topLimit = 100;

void answer(httplib::Response& response, int status, const QJsonObject& object)
{
    response.status = status;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n', json);
}

void refuse(httplib::Response& response, int status, const std::string& why)
{
    answer(response, status, QJsonObject { { "error", QString::fromStdString(why) } });
}

void unavailable(httplib::Response& response, const std::string& why)
{
    response.set_header("Retry-After", "5");
    refuse(response, 503, why);
}

std::string utcNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

QJsonObject gameObject(const BoardDatabase::Game& game)
{
    return QJsonObject {
        { "id", static_cast<qint64>(game.id) },
        { "name", QString::fromStdString(game.name) },
        { "score", game.score },
        { "level", game.level },
        { "ticks", static_cast<qint64>(game.ticks) },
        { "date", QString::fromStdString(game.date) },
    };
}

void answerStored(httplib::Response& response, const BoardDatabase::Stored& stored)
{
    answer(response, stored.added ? 201 : 200,
        QJsonObject {
            { "id", static_cast<qint64>(stored.game.id) },
            { "score", stored.game.score },
            { "level", stored.game.level },
            { "rank", static_cast<qint64>(stored.rank) },
        });
}

bool whole(std::string_view text, int64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The paths the board answers, and the one method each takes.
struct Place {
    const char* pattern;
    const char* method;
};

bool matches(std::string_view path, std::string_view pattern)
{
    // "*" stands for one path segment of digits.
    while (!pattern.empty()) {
        if (pattern.front() == '*') {
            size_t digits = path.find_first_not_of("0123456789");
            if (digits == 0)
                return false;
            path.remove_prefix(digits == std::string_view::npos ? path.size() : digits);
            pattern.remove_prefix(1);
            continue;
        }
        if (path.empty() || path.front() != pattern.front())
            return false;
        path.remove_prefix(1);
        pattern.remove_prefix(1);
    }
    return path.empty();
}

constexpr Place places[] = {
    { "/api/v1/games", "POST" },
    { "/api/v1/top", "GET" },
    { "/api/v1/games/*/replay", "GET" },
    { "/healthz", "GET" },
};

}

BoardServer::BoardServer(BoardDatabase& database, Verifier& verifier, RateLimit& rateLimit, Limits limits)
    : m_database(database)
    , m_verifier(verifier)
    , m_rateLimit(rateLimit)
    , m_limits(limits)
    , m_server(std::make_unique<GuardedServer>(limits))
{
    route();
}

BoardServer::~BoardServer() = default;

int BoardServer::bind(const std::string& host, int port)
{
    int bound = port == 0 ? m_server->bind_to_any_port(host) : m_server->bind_to_port(host, port) ? port : 0;
    if (bound > 0 && !static_cast<GuardedServer&>(*m_server).widenBacklog())
        return 0;
    return bound;
}

bool BoardServer::serve()
{
    return m_server->listen_after_bind();
}

void BoardServer::stop()
{
    m_server->stop();
}

void BoardServer::route()
{
    httplib::Server& server = *m_server;
    int connections = m_limits.connections;
    server.new_task_queue = [connections] { return new httplib::ThreadPool(static_cast<size_t>(connections)); };
    server.set_payload_max_length(Submission::maxBodyBytes);

    // What is refused before a body is read: the wrong method, a path that climbs, a body
    // the board would have to unpack, and a submission over the address's share.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.path.find("..") != std::string::npos) {
            refuse(response, 400, "no such path");
            return httplib::Server::HandlerResponse::Handled;
        }
        const Place* place = nullptr;
        for (const Place& candidate : places) {
            if (matches(request.path, candidate.pattern))
                place = &candidate;
        }
        if (!place) {
            refuse(response, 404, "no such path");
            return httplib::Server::HandlerResponse::Handled;
        }
        bool head = request.method == "HEAD" && std::string_view(place->method) == "GET";
        if (request.method != place->method && !head) {
            response.set_header("Allow", place->method);
            refuse(response, 405, std::string("this path takes ") + place->method);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method != "POST")
            return httplib::Server::HandlerResponse::Unhandled;
        std::string encoding = request.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            refuse(response, 415, "a replay is sent as it is, not encoded");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.has_header("Content-Length")) {
            int64_t length = 0;
            if (!whole(request.get_header_value("Content-Length"), length) || length > static_cast<int64_t>(Submission::maxBodyBytes)) {
                response.set_header("Connection", "close");
                refuse(response, 413, "the replay is larger than " + std::to_string(Submission::maxBodyBytes) + " bytes");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        std::string address = request.remote_addr;
        if (m_limits.behindProxy && request.has_header("X-Forwarded-For")) {
            std::string forwarded = request.get_header_value("X-Forwarded-For");
            size_t comma = forwarded.rfind(',');
            address = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
            address.erase(0, address.find_first_not_of(' '));
        }
        if (!m_rateLimit.admit(address)) {
            response.set_header("Retry-After", std::to_string(m_rateLimit.retryAfter(address)));
            refuse(response, 429, "too many submissions from this address; try again later");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/api/v1/games", [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
        // The body as it comes; the connection's stream cuts it off once the request's time
        // is out, however slowly it trickles in (a byte a second is let go, not kept).
        std::string body;
        bool read = reader([&](const char* data, size_t length) {
            body.append(data, length);
            return body.size() <= Submission::maxBodyBytes;
        });
        // Short of its length: the connection's time ran out (or the client went away, and
        // then no one reads this).
        if (!read && body.size() <= Submission::maxBodyBytes) {
            response.set_header("Connection", "close");
            return refuse(response, 408, "the replay did not arrive whole in time");
        }
        if (!read)
            return refuse(response, 413, "the replay is larger than " + std::to_string(Submission::maxBodyBytes) + " bytes");
        Submission::Prepared prepared = Submission::prepare(body, request.get_param_value("name"));
        if (auto* refusal = std::get_if<Submission::Refusal>(&prepared))
            return refuse(response, 400, refusal->message);
        const Submission::Upload& upload = std::get<Submission::Upload>(prepared);
        // A replay kept already was played already.
        auto found = m_database.find(upload.hash);
        if (auto* away = std::get_if<BoardDatabase::Unavailable>(&found))
            return unavailable(response, "the database is not available: " + away->why);
        if (auto& stored = std::get<std::optional<BoardDatabase::Stored>>(found))
            return answerStored(response, *stored);

        Submission::Outcome outcome = m_verifier.verify(upload.text, m_limits.queueWait);
        switch (outcome.kind) {
        case Submission::Outcome::Kind::Agrees:
            break;
        case Submission::Outcome::Kind::Disagrees:
            return answer(response, 422,
                QJsonObject {
                    { "error", QString::fromStdString("the game disagrees with the replay: " + outcome.detail) },
                    { "tick", static_cast<qint64>(outcome.tick) },
                });
        case Submission::Outcome::Kind::Refused:
            return refuse(response, 400, outcome.detail);
        case Submission::Outcome::Kind::Failed:
            return unavailable(response, "the replay could not be played: " + outcome.detail);
        }
        BoardDatabase::Game game;
        game.name = upload.name;
        game.score = outcome.score;
        game.level = outcome.level;
        game.ticks = outcome.tick;
        game.date = utcNow();
        auto stored = m_database.store(upload.hash, game, upload.text);
        if (auto* away = std::get_if<BoardDatabase::Unavailable>(&stored))
            return unavailable(response, "the database is not available: " + away->why);
        answerStored(response, std::get<BoardDatabase::Stored>(stored));
    });

    server.Get("/api/v1/top", [this](const httplib::Request& request, httplib::Response& response) {
        int64_t limit = 10;
        if (request.has_param("limit") && (!whole(request.get_param_value("limit"), limit) || limit < 1 || limit > topLimit))
            return refuse(response, 400, "limit is a whole number from 1 to " + std::to_string(topLimit));
        auto games = m_database.top(static_cast<int>(limit));
        if (auto* away = std::get_if<BoardDatabase::Unavailable>(&games))
            return unavailable(response, "the database is not available: " + away->why);
        QJsonArray list;
        for (const BoardDatabase::Game& game : std::get<std::vector<BoardDatabase::Game>>(games))
            list.append(gameObject(game));
        answer(response, 200, QJsonObject { { "games", list } });
    });

    server.Get(R"(/api/v1/games/(\d+)/replay)", [this](const httplib::Request& request, httplib::Response& response) {
        int64_t id = 0;
        if (!whole(request.matches[1].str(), id))
            return refuse(response, 404, "no such game");
        auto replay = m_database.replay(id);
        if (auto* away = std::get_if<BoardDatabase::Unavailable>(&replay))
            return unavailable(response, "the database is not available: " + away->why);
        auto& text = std::get<std::optional<std::string>>(replay);
        if (!text)
            return refuse(response, 404, "no such game");
        response.status = 200;
        response.set_content(*text, "text/plain; charset=us-ascii");
    });

    server.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        if (auto why = m_database.ping())
            return unavailable(response, "the database is not available: " + *why);
        answer(response, 200, QJsonObject { { "status", "ok" } });
    });

    // What the library answers by itself (a body over 1 MB, a request it cannot read) gets
    // a body in the same form.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        const char* why = response.status == 413 ? "the replay is larger than 1048576 bytes"
            : response.status == 414                 ? "the address is too long"
                                                     : "the request cannot be read";
        refuse(response, response.status, why);
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        refuse(response, 500, "the board failed to answer");
    });
}

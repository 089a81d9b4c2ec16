#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// The board's games in SQLite (a file, the default) or PostgreSQL (shared by several server
// processes), through Qt SQL's one interface. A few threads of its own each hold a connection
// (Qt SQL's connections belong to the thread that made them), however many ask at once, so
// that a database's limit on connections is never reached by one board; a connection that
// fails is dropped and made again at the next call, so a database that was away for a while
// is used again by itself.
class BoardDatabase {
public:
    struct Game {
        int64_t id { 0 };
        std::string name;
        int32_t score { 0 };
        int32_t level { 0 };
        int64_t ticks { 0 };
        std::string date; // UTC, "2027-01-01T21:30:00Z"
    };
    struct Stored {
        Game game;
        int64_t rank { 0 };
        bool added { false }; // false: the same replay was there already
    };
    struct Unavailable {
        std::string why;
    };

    // "sqlite:PATH" or "postgresql://USER:PASSWORD@HOST:PORT/DATABASE"; the message when the
    // address names neither.
    static std::optional<std::string> checkAddress(const std::string& address);
    BoardDatabase(std::string address, int connections = 8);
    ~BoardDatabase();
    BoardDatabase(const BoardDatabase&) = delete;
    BoardDatabase& operator=(const BoardDatabase&) = delete;

    // Makes the table when there is none; the reason when the database cannot be reached.
    std::optional<std::string> prepare();

    // The game kept for the replay whose text has this hash, if any, with its rank.
    std::variant<std::optional<Stored>, Unavailable> find(const std::string& hash);
    std::variant<Stored, Unavailable> store(const std::string& hash, const Game& game, const std::string& replay);
    std::variant<std::vector<Game>, Unavailable> top(int limit);
    // The replay's text; an empty optional for no such game.
    std::variant<std::optional<std::string>, Unavailable> replay(int64_t id);
    std::optional<std::string> ping();

private:
    // Runs the work on one of the database's threads and waits for what it gives.
    template<typename Work>
    auto onConnection(Work work) -> decltype(work());
    void serve();

    std::optional<std::string> prepareHere();
    std::variant<std::optional<Stored>, Unavailable> findHere(const std::string& hash);
    std::variant<Stored, Unavailable> storeHere(const std::string& hash, const Game& game, const std::string& replay);
    std::variant<std::vector<Game>, Unavailable> topHere(int limit);
    std::variant<std::optional<std::string>, Unavailable> replayHere(int64_t id);
    std::optional<std::string> pingHere();

    std::string m_address;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::queue<std::function<void()>> m_work;
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

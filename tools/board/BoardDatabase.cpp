/*
 * Stores games in SQLite or PostgreSQL, with the SQL run by a fixed set of worker threads. A
 * public call wraps its "Here" counterpart in a task, queues it through onConnection and blocks
 * until a worker in serve has run it. On the worker, open supplies that thread's own connection,
 * and a failed query goes through dropped, which discards the connection so that the next call
 * makes a new one. The threads share the work queue and the stop flag, both guarded by m_mutex.
 * prepare creates the table, so it has to succeed before games are stored or read.
 */
#include "tools/board/BoardDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr std::string_view sqlitePrefix = "sqlite:";

bool isPostgres(const std::string& address)
{
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

// Numbers the connection names, which Qt keeps in one registry for the whole process; two threads
// must not get the same name.
std::atomic<uint64_t> connectionsMade { 0 };

// One thread's connection: Qt SQL connections live in the thread that made them.
struct Connection {
    QString name;
    std::string address;
    ~Connection()
    {
        {
            // The inner block ends this handle before removeDatabase, which expects no handle to
            // the connection to be left in use.
            QSqlDatabase database = QSqlDatabase::database(name, false);
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

thread_local std::unique_ptr<Connection> threadConnection;

QSqlDatabase makeDatabase(const std::string& address, const QString& name)
{
    // Whatever is not PostgreSQL is taken as SQLite and its prefix cut off by length, so the
    // address must have passed checkAddress: "sqlite:/data/board.db" opens "/data/board.db".
    if (!isPostgres(address)) {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(QString::fromStdString(address.substr(sqlitePrefix.size())));
        // Writers from other threads wait for each other rather than fail at once.
        database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        return database;
    }
    QUrl url(QString::fromStdString(address));
    QSqlDatabase database = QSqlDatabase::addDatabase("QPSQL", name);
    QString host = QUrlQuery(url).queryItemValue("host", QUrl::FullyDecoded);
    database.setHostName(host.isEmpty() ? url.host() : host);
    // QUrl gives -1 when the address names no port; the driver's default then stands.
    if (url.port() > 0)
        database.setPort(url.port());
    database.setUserName(url.userName(QUrl::FullyDecoded));
    database.setPassword(url.password(QUrl::FullyDecoded));
    // The path keeps its leading slash, so "/board" becomes "board".
    database.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
    database.setConnectOptions("connect_timeout=5");
    return database;
}

// The driver's message on one line: a log line, or an answer's error, is one line.
std::string oneLine(const QSqlError& error)
{
    return error.text().simplified().toStdString();
}

std::string lastError(const QSqlQuery& query)
{
    return oneLine(query.lastError());
}

}

// Returns nothing when the address is usable and the reason when it is not. It looks at the form
// alone and opens no connection.
std::optional<std::string> BoardDatabase::checkAddress(const std::string& address)
{
    if (address.starts_with(sqlitePrefix)) {
        if (address.size() == sqlitePrefix.size())
            return "sqlite: names no file";
        return std::nullopt;
    }
    if (isPostgres(address)) {
        QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        // The path must hold the slash and at least one character of a database name.
        if (!url.isValid() || url.path().size() < 2)
            return "a PostgreSQL address is postgresql://USER@HOST:PORT/DATABASE";
        return std::nullopt;
    }
    return "the database is sqlite:PATH or postgresql://USER@HOST:PORT/DATABASE";
}

BoardDatabase::BoardDatabase(std::string address, int connections)
    : m_address(std::move(address))
{
    // With no worker a call would wait for its result for ever, so zero or a negative count still
    // starts one.
    for (int i = 0; i < std::max(1, connections); ++i)
        m_threads.emplace_back([this] { serve(); });
}

BoardDatabase::~BoardDatabase()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a worker cannot test the flag, miss the change and then sleep
        // through the notification.
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void BoardDatabase::serve()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            // Stopping alone does not end the loop: work already queued is finished first, so its
            // callers get their results.
            if (m_work.empty())
                break;
            work = std::move(m_work.front());
            m_work.pop();
        }
        // Run without the lock, so other threads can queue and take work while this one waits on
        // the database.
        work();
    }
    // The thread's connection goes with it, from the thread that made it.
    threadConnection.reset();
}

// Queues the work and blocks until a worker has run it, then returns its result or rethrows its
// exception. Because the caller waits, the work may capture the caller's arguments by reference.
// It must not be called from a worker: with one thread, that worker would wait for itself.
template<typename Work>
auto BoardDatabase::onConnection(Work work) -> decltype(work())
{
    // Shared with the thread that runs it, which may still be leaving it when the answer is in.
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    {
        std::lock_guard lock(m_mutex);
        // std::function needs something copyable and a packaged_task is not, so the closure copies
        // the shared pointer instead.
        m_work.push([task] { (*task)(); });
    }
    m_queued.notify_one();
    return result.get();
}

std::optional<std::string> BoardDatabase::prepare()
{
    return onConnection([this] { return prepareHere(); });
}

std::variant<std::optional<BoardDatabase::Stored>, BoardDatabase::Unavailable> BoardDatabase::find(const std::string& hash)
{
    return onConnection([&] { return findHere(hash); });
}

std::variant<BoardDatabase::Stored, BoardDatabase::Unavailable> BoardDatabase::store(const std::string& hash, const Game& game, const std::string& replay)
{
    return onConnection([&] { return storeHere(hash, game, replay); });
}

std::variant<std::vector<BoardDatabase::Game>, BoardDatabase::Unavailable> BoardDatabase::top(int limit)
{
    return onConnection([&] { return topHere(limit); });
}

std::variant<std::optional<std::string>, BoardDatabase::Unavailable> BoardDatabase::replay(int64_t id)
{
    return onConnection([&] { return replayHere(id); });
}

std::optional<std::string> BoardDatabase::ping()
{
    return onConnection([this] { return pingHere(); });
}

namespace {

// This thread's open connection to the address, made or made again as needed; the reason
// when it cannot be opened.
std::optional<std::string> open(const std::string& address, QSqlDatabase& database)
{
    if (threadConnection && threadConnection->address != address)
        threadConnection.reset();
    if (!threadConnection) {
        auto made = std::make_unique<Connection>();
        made->name = QString("board-%1").arg(connectionsMade.fetch_add(1));
        made->address = address;
        // The returned handle is not needed here; the connection stays registered under its name
        // and is looked up below.
        makeDatabase(address, made->name);
        threadConnection = std::move(made);
    }
    // The false stops Qt from opening the connection by itself, so a failure to open is seen and
    // reported below.
    database = QSqlDatabase::database(threadConnection->name, false);
    if (!database.isOpen()) {
        if (!database.open()) {
            std::string why = oneLine(database.lastError());
            // The caller's handle is cleared before the reset, since the Connection's destructor
            // removes the connection from Qt's registry. The error text has been copied out by
            // then.
            database = QSqlDatabase();
            threadConnection.reset();
            return why.empty() ? std::string("cannot be opened") : why;
        }
        // Reached when the connection has just been opened, as synchronous is a per-connection
        // setting and has to be set again on a new one.
        if (!isPostgres(address)) {
            QSqlQuery pragma(database);
            // Every answered submission is on disk before its answer, and readers never wait
            // for a writer.
            if (!pragma.exec("PRAGMA journal_mode=WAL") || !pragma.exec("PRAGMA synchronous=FULL")) {
                std::string why = lastError(pragma);
                pragma = QSqlQuery();
                database = QSqlDatabase();
                threadConnection.reset();
                return why;
            }
        }
    }
    return std::nullopt;
}

// A query that failed may have lost the connection: it is made again at the next call.
BoardDatabase::Unavailable dropped(QSqlQuery& query, QSqlDatabase& database)
{
    // The message is read first, because the query that holds it is cleared next. Query, then
    // database, then connection: each goes before what it depends on.
    BoardDatabase::Unavailable unavailable { lastError(query) };
    query = QSqlQuery();
    database = QSqlDatabase();
    threadConnection.reset();
    return unavailable;
}

// Reads columns by position, so a SELECT used with it must list id, name, score, level, ticks and
// date in that order.
BoardDatabase::Game readGame(const QSqlQuery& query)
{
    BoardDatabase::Game game;
    game.id = query.value(0).toLongLong();
    game.name = query.value(1).toString().toStdString();
    game.score = query.value(2).toInt();
    game.level = query.value(3).toInt();
    game.ticks = query.value(4).toLongLong();
    game.date = query.value(5).toString().toStdString();
    return game;
}

}

std::optional<std::string> BoardDatabase::prepareHere()
{
    QSqlDatabase database;
    if (auto why = open(m_address, database))
        return *why;
    // Ids are handed out by the database and grow, which lets them settle ties in favour of the
    // earlier game.
    QString id = isPostgres(m_address) ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    QSqlQuery query(database);
    // Several servers may make the table at once: one of them wins, the others find it made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Both statements must succeed in the same attempt. Repeating them does no harm, since IF
        // NOT EXISTS passes over what is already there.
        if (query.exec("CREATE TABLE IF NOT EXISTS games (id " + id
                + ", hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL, score INTEGER NOT NULL, level INTEGER NOT NULL,"
                  " ticks BIGINT NOT NULL, date TEXT NOT NULL, replay TEXT NOT NULL)")
            && query.exec("CREATE INDEX IF NOT EXISTS games_best ON games (score DESC, id)"))
            return std::nullopt;
    }
    return dropped(query, database).why;
}

namespace {

// The game with this hash and its place, read on an open connection.
std::variant<std::optional<BoardDatabase::Stored>, BoardDatabase::Unavailable> findOn(QSqlDatabase& database, const std::string& hash)
{
    QSqlQuery query(database);
    query.prepare("SELECT id, name, score, level, ticks, date FROM games WHERE hash = ?");
    query.addBindValue(QString::fromStdString(hash));
    if (!query.exec())
        return dropped(query, database);
    // An empty optional means no such game, which is a normal answer and distinct from
    // Unavailable.
    if (!query.next())
        return std::optional<BoardDatabase::Stored>();
    BoardDatabase::Stored stored;
    stored.game = readGame(query);
    // Counts the games ahead of this one: higher scores, and equal scores with a lower id. With
    // 900 (id 1), 700 (id 2) and 700 (id 5), the game with id 5 has two ahead and ranks third.
    query.prepare("SELECT COUNT(*) FROM games WHERE score > ? OR (score = ? AND id < ?)");
    query.addBindValue(stored.game.score);
    query.addBindValue(stored.game.score);
    query.addBindValue(static_cast<qlonglong>(stored.game.id));
    // COUNT yields a row even when nothing matches, so a missing row is treated as a failure.
    if (!query.exec() || !query.next())
        return dropped(query, database);
    stored.rank = query.value(0).toLongLong() + 1;
    return std::optional<BoardDatabase::Stored>(stored);
}

}

std::variant<std::optional<BoardDatabase::Stored>, BoardDatabase::Unavailable> BoardDatabase::findHere(const std::string& hash)
{
    QSqlDatabase database;
    if (auto why = open(m_address, database))
        return Unavailable { *why };
    return findOn(database, hash);
}

std::variant<BoardDatabase::Stored, BoardDatabase::Unavailable> BoardDatabase::storeHere(const std::string& hash, const Game& game, const std::string& replay)
{
    QSqlDatabase database;
    if (auto why = open(m_address, database))
        return Unavailable { *why };
    bool added = false;
    {
        QSqlQuery query(database);
        // The unique hash makes a repeated submission harmless: the row already there is kept, and
        // the new name, date and replay are ignored.
        query.prepare("INSERT INTO games (hash, name, score, level, ticks, date, replay) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (hash) DO NOTHING");
        query.addBindValue(QString::fromStdString(hash));
        query.addBindValue(QString::fromStdString(game.name));
        query.addBindValue(game.score);
        query.addBindValue(game.level);
        query.addBindValue(static_cast<qlonglong>(game.ticks));
        query.addBindValue(QString::fromStdString(game.date));
        query.addBindValue(QString::fromStdString(replay));
        if (!query.exec())
            return dropped(query, database);
        // One row when the game was inserted, none when the hash was already present.
        added = query.numRowsAffected() == 1;
    }
    // Read back to learn the id and the rank. For a repeated hash this returns the game stored
    // first, not the one passed in.
    auto found = findOn(database, hash);
    if (auto* unavailable = std::get_if<Unavailable>(&found))
        return *unavailable;
    auto& stored = std::get<std::optional<Stored>>(found);
    if (!stored)
        return Unavailable { "the game stored is not found" };
    // findOn knows nothing of the insert, so the flag is filled in here.
    stored->added = added;
    return *stored;
}

namespace {

// A read on this thread's connection, its one value bound; the reason when it cannot be run.
std::optional<BoardDatabase::Unavailable> read(const std::string& address, QSqlDatabase& database, QSqlQuery& query, const char* sql, const QVariant& value)
{
    if (auto why = open(address, database))
        return BoardDatabase::Unavailable { *why };
    query = QSqlQuery(database);
    // Rows are read once from first to last, so the driver need not keep earlier ones for going
    // back.
    query.setForwardOnly(true);
    query.prepare(sql);
    query.addBindValue(value);
    if (!query.exec())
        return dropped(query, database);
    return std::nullopt;
}

}

std::variant<std::vector<BoardDatabase::Game>, BoardDatabase::Unavailable> BoardDatabase::topHere(int limit)
{
    QSqlDatabase database;
    // Declared after the database so that it is destroyed first; read fills in both.
    QSqlQuery query;
    // The same order as the rank in findOn and the games_best index, so the first row returned has
    // rank 1.
    if (auto unavailable = read(m_address, database, query, "SELECT id, name, score, level, ticks, date FROM games ORDER BY score DESC, id LIMIT ?", limit))
        return *unavailable;
    std::vector<Game> games;
    while (query.next())
        games.push_back(readGame(query));
    return games;
}

std::variant<std::optional<std::string>, BoardDatabase::Unavailable> BoardDatabase::replayHere(int64_t id)
{
    QSqlDatabase database;
    QSqlQuery query;
    if (auto unavailable = read(m_address, database, query, "SELECT replay FROM games WHERE id = ?", static_cast<qlonglong>(id)))
        return *unavailable;
    // No game has this id; the database itself answered.
    if (!query.next())
        return std::optional<std::string>();
    return std::optional<std::string>(query.value(0).toString().toStdString());
}

std::optional<std::string> BoardDatabase::pingHere()
{
    QSqlDatabase database;
    if (auto why = open(m_address, database))
        return *why;
    QSqlQuery query(database);
    // A real round trip, because isOpen in open does not notice a server that has since gone away.
    // On failure the connection is dropped, so a later ping can succeed once the server is back.
    if (!query.exec("SELECT 1") || !query.next())
        return dropped(query, database).why;
    return std::nullopt;
}

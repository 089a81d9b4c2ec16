#include "Shell/Board/BoardClient.h"
#include "Shell/Board/BoardSharing.h"

#include "tests/board/BoardTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray replay = "rockfield-replay 1\nseed 7\ndraws 0\nnew\nend 10 0123456789abcdef\n";

TEST(BoardAddress, TheAddressThePlayerWritesOrOneLineWhyNot)
{
    struct Row {
        const char* written;
        const char* url; // empty when refused
    };
    const Row rows[] = {
        { "127.0.0.1:8787", "http://127.0.0.1:8787" },
        { "  board.club.example:80 ", "http://board.club.example:80" },
        { "https://board.club.example/rockfield", "https://board.club.example/rockfield" },
        { "[::1]:8787", "http://[::1]:8787" },
        { "", "" },
        { "ftp://board.club.example", "" },
        { "http://user:secret@board.club.example", "" },
        { "board.club.example:8787/?score=999999", "" },
        { "http://", "" },
        { "host:port", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        QString error;
        std::optional<QUrl> url = BoardClient::address(QString::fromLatin1(row.written), error);
        if (*row.url) {
            ASSERT_TRUE(url) << error.toStdString();
            EXPECT_EQ(url->toString(), QString::fromLatin1(row.url));
        } else {
            EXPECT_FALSE(url);
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

// Only the game's own replay and the name are sent, the name as one query value whatever
// it holds; each answer is kept, refused for good, or tried again later.
TEST(BoardClient, EachAnswerToASubmissionIsKeptRefusedOrLater)
{
    using Outcome = BoardClient::Sent::Outcome;
    struct Row {
        const char* what;
        int status; // 0: the connection is dropped with no answer
        QByteArray body;
        Outcome outcome;
        qint64 id;
        qint64 tick;
    };
    const Row rows[] = {
        { "kept", 201, R"({"id":5,"score":1200,"level":2,"rank":1})", Outcome::Kept, 5, -1 },
        { "kept before", 200, R"({"id":5,"score":1200,"level":2,"rank":1})", Outcome::Kept, 5, -1 },
        { "not a replay", 400, R"({"error":"line 1: not a replay"})", Outcome::Refused, 0, -1 },
        { "too large", 413, R"({"error":"the replay is larger than 1048576 bytes"})", Outcome::Refused, 0, -1 },
        { "disagrees", 422, R"({"error":"the game disagrees","tick":500})", Outcome::Refused, 0, 500 },
        { "too many", 429, R"({"error":"too many submissions"})", Outcome::Later, 0, -1 },
        { "database down", 503, R"({"error":"the database is not available"})", Outcome::Later, 0, -1 },
        { "no board there", 404, "<html>not found</html>", Outcome::Later, 0, -1 },
        { "sent elsewhere", 302, "", Outcome::Later, 0, -1 },
        { "dropped", 0, "", Outcome::Later, 0, -1 },
    };
    BoardClient client;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TinyServer server([&row](const TinyServer::Request&) { return TinyServer::Answer { row.status, row.body }; });
        ASSERT_TRUE(server.listening());
        std::optional<BoardClient::Sent> sent;
        client.submit(server.url(), QStringLiteral("A&B C+é"), replay, [&sent](const BoardClient::Sent& result) { sent = result; });
        ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
        EXPECT_EQ(sent->outcome, row.outcome) << sent->message.toStdString();
        EXPECT_EQ(sent->status, row.status);
        EXPECT_EQ(sent->id, row.id);
        EXPECT_EQ(sent->tick, row.tick);
        EXPECT_EQ(sent->message.isEmpty(), row.outcome == Outcome::Kept) << sent->message.toStdString();
        if (row.status >= 400)
            EXPECT_TRUE(sent->message.contains(QString::number(row.status))) << sent->message.toStdString();
        // Qt sends once more over a connection dropped before any answer (the board
        // dedupes); every other answer is taken as it is.
        ASSERT_FALSE(server.requests().empty());
        if (row.status != 0)
            EXPECT_EQ(server.requests().size(), 1u);
        for (const TinyServer::Request& request : server.requests()) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.target, "/api/v1/games?name=A%26B%20C%2B%C3%A9");
            EXPECT_EQ(request.body, replay);
        }
    }
    // No board at all.
    std::optional<BoardClient::Sent> sent;
    client.submit(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort())), QStringLiteral("Ada"), replay,
        [&sent](const BoardClient::Sent& result) { sent = result; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
    EXPECT_EQ(sent->outcome, Outcome::Later);
    EXPECT_TRUE(sent->message.contains(QStringLiteral("cannot be reached"))) << sent->message.toStdString();
}

TEST(BoardClient, TheBestGamesAndAReplayOrOneLineWhyNot)
{
    QByteArray list = R"({"games":[{"id":3,"name":"Ada","score":1500,"level":3,"ticks":9000,"date":"2027-01-01T20:00:00Z"},)"
                      R"({"id":1,"name":"Grace","score":700,"level":1,"ticks":4000,"date":"2027-01-01T19:00:00Z"}]})";
    TinyServer server([&list](const TinyServer::Request& request) {
        if (request.target == "/club/api/v1/top?limit=10")
            return TinyServer::Answer { 200, list };
        if (request.target == "/club/api/v1/games/3/replay")
            return TinyServer::Answer { 200, replay };
        return TinyServer::Answer { 404, R"({"error":"no such game"})" };
    });
    ASSERT_TRUE(server.listening());
    QUrl board = server.url();
    board.setPath(QStringLiteral("/club/"));
    BoardClient client;

    std::optional<BoardClient::Top> top;
    client.top(board, 10, [&top](const BoardClient::Top& got) { top = got; });
    ASSERT_TRUE(waitFor([&] { return top.has_value(); }));
    ASSERT_TRUE(top->error.isEmpty()) << top->error.toStdString();
    ASSERT_EQ(top->games.size(), 2u);
    EXPECT_EQ(top->games[0].id, 3);
    EXPECT_EQ(top->games[0].name, QStringLiteral("Ada"));
    EXPECT_EQ(top->games[0].score, 1500);
    EXPECT_EQ(top->games[1].ticks, 4000);

    std::optional<BoardClient::Replay> fetched;
    client.replay(board, 3, [&fetched](const BoardClient::Replay& got) { fetched = got; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_TRUE(fetched->error.isEmpty());
    EXPECT_EQ(fetched->text, replay);

    fetched.reset();
    client.replay(board, 4, [&fetched](const BoardClient::Replay& got) { fetched = got; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->error, QStringLiteral("the board answered 404: no such game"));
    EXPECT_TRUE(fetched->text.isEmpty());

    // A list that is not one, and an answer far larger than any replay.
    for (QByteArray spoilt : { QByteArray(R"({"games":[{"name":"no id"}]})"), QByteArray("[1,2"), QByteArray(3 * 1024 * 1024, ' ') }) {
        list = spoilt;
        top.reset();
        client.top(board, 10, [&top](const BoardClient::Top& got) { top = got; });
        ASSERT_TRUE(waitFor([&] { return top.has_value(); }));
        EXPECT_TRUE(top->games.empty());
        EXPECT_FALSE(top->error.isEmpty());
    }
}

// The client offline when the game ends, the board there later: the game waits on disk and
// arrives once; a game the board refuses for good leaves the queue; with sharing off nothing
// is sent or kept.
TEST(BoardSharing, AGameWaitsUntilTheBoardHasItAndArrivesOnce)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("board-queue"));
    quint16 port = freePort();
    BoardSharing::Choice choice { true, QStringLiteral("127.0.0.1:%1").arg(port) };
    BoardSharing sharing([&choice] { return choice; }, BoardQueue(folder));
    std::vector<BoardClient::Sent> sent;
    QObject::connect(&sharing, &BoardSharing::sent, [&sent](const BoardClient::Sent& result) { sent.push_back(result); });

    std::vector<BoardClient::Sent> postponed;
    QObject::connect(&sharing, &BoardSharing::postponed, [&postponed](const BoardClient::Sent& result) { postponed.push_back(result); });

    sharing.share(QStringLiteral("Ada"), replay);
    BoardQueue queue(folder);
    ASSERT_TRUE(waitFor([&] { return !postponed.empty(); }));
    EXPECT_EQ(queue.pending().size(), 1u);
    EXPECT_TRUE(postponed[0].message.contains(QStringLiteral("cannot be reached"))) << postponed[0].message.toStdString();
    EXPECT_EQ(queue.pending().size(), 1u);

    int answered = 0;
    TinyServer board([&answered](const TinyServer::Request& request) {
        if (request.body.contains("refuse me"))
            return TinyServer::Answer { 422, R"({"error":"disagrees","tick":3})" };
        ++answered;
        return TinyServer::Answer { 201, R"({"id":1,"score":0,"level":1,"rank":1})" };
    },
        port);
    ASSERT_TRUE(board.listening());
    ASSERT_TRUE(waitFor([&] { return queue.pending().empty(); }, 3 * BoardSharing::firstWaitMs + 20000));
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outcome, BoardClient::Sent::Outcome::Kept);

    sharing.share(QStringLiteral("Ada"), "refuse me\n");
    ASSERT_TRUE(waitFor([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent[1].outcome, BoardClient::Sent::Outcome::Refused);
    EXPECT_TRUE(queue.pending().empty());

    choice.share = false;
    sharing.share(QStringLiteral("Ada"), replay + "not shared");
    sharing.sendWaiting();
    // Games are kept in turn: once the next one has arrived, the one before was never sent.
    choice.share = true;
    sharing.share(QStringLiteral("Ada"), replay + "shared");
    ASSERT_TRUE(waitFor([&] { return sent.size() == 3; }));
    EXPECT_TRUE(queue.pending().empty());
    ASSERT_EQ(board.requests().size(), 3u);
    EXPECT_EQ(board.requests()[2].body, replay + "shared");
}

}

namespace {

// The real board, rockfield-board on a loopback port with an SQLite file of the test's, in a
// process group of its own that the test ends.
class RealBoard : public testing::Test {
protected:
    void SetUp() override
    {
        // Started again, the board comes back where it was.
        if (m_url.isEmpty())
            m_url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
        m_board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_board.setChildProcessModifier([] { ::setsid(); });
        m_board.start(QStringLiteral(ROCKFIELD_BOARD),
            { QStringLiteral("--listen"), m_url.authority(), QStringLiteral("--database"), QStringLiteral("sqlite:") + m_scratch.filePath(QStringLiteral("board.sqlite")) });
        ASSERT_TRUE(m_board.waitForStarted());
        bool up = waitFor([this] {
            std::optional<BoardClient::Top> top;
            m_client.top(m_url, 1, [&top](const BoardClient::Top& got) { top = got; });
            waitFor([&] { return top.has_value() || m_board.state() == QProcess::NotRunning; });
            return (top && top->error.isEmpty()) || m_board.state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(up && m_board.state() == QProcess::Running) << "rockfield-board did not come up";
    }
    void TearDown() override
    {
        if (m_board.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(m_board.processId()), SIGKILL);
            m_board.waitForFinished();
        }
    }

    BoardClient::Sent submit(const QString& name, const QByteArray& replay)
    {
        std::optional<BoardClient::Sent> sent;
        m_client.submit(m_url, name, replay, [&sent](const BoardClient::Sent& result) { sent = result; });
        EXPECT_TRUE(waitFor([&] { return sent.has_value(); }));
        return sent.value_or(BoardClient::Sent {});
    }

    QTemporaryDir m_scratch;
    QProcess m_board;
    QUrl m_url;
    BoardClient m_client;
};

TEST_F(RealBoard, AGameIsKeptOnceRefusedWhenChangedAndListedWithItsReplay)
{
    using Outcome = BoardClient::Sent::Outcome;
    QByteArray game = committed("game.replay");
    ASSERT_FALSE(game.isEmpty());
    BoardClient::Sent first = submit(QStringLiteral("Ann"), game);
    ASSERT_EQ(first.outcome, Outcome::Kept) << first.message.toStdString();
    EXPECT_EQ(first.status, 201);
    EXPECT_GT(first.id, 0);
    EXPECT_EQ(first.rank, 1);
    // The same game again (a second try after a lost answer): the same entry.
    BoardClient::Sent again = submit(QStringLiteral("Ann"), game);
    EXPECT_EQ(again.outcome, Outcome::Kept);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.id, first.id);

    BoardClient::Sent changed = submit(QStringLiteral("Eve"), committed("game-one-key-changed.replay"));
    EXPECT_EQ(changed.outcome, Outcome::Refused);
    EXPECT_EQ(changed.status, 422);
    EXPECT_EQ(changed.tick, 500);
    BoardClient::Sent nothing = submit(QStringLiteral("Eve"), "not a replay\n");
    EXPECT_EQ(nothing.outcome, Outcome::Refused);
    EXPECT_EQ(nothing.status, 400);

    std::optional<BoardClient::Top> top;
    m_client.top(m_url, 10, [&top](const BoardClient::Top& got) { top = got; });
    ASSERT_TRUE(waitFor([&] { return top.has_value(); }));
    ASSERT_TRUE(top->error.isEmpty()) << top->error.toStdString();
    ASSERT_EQ(top->games.size(), 1u);
    EXPECT_EQ(top->games[0].id, first.id);
    EXPECT_EQ(top->games[0].name, QStringLiteral("Ann"));
    EXPECT_EQ(top->games[0].score, first.score);
    EXPECT_EQ(top->games[0].ticks, 1105);

    std::optional<BoardClient::Replay> fetched;
    m_client.replay(m_url, first.id, [&fetched](const BoardClient::Replay& got) { fetched = got; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->text, game);
}

// The board killed while a game waits for it, and the game quit: at the next start, with the
// board up again, the game arrives once.
TEST_F(RealBoard, AGameThatWaitedForTheBoardArrivesOnceAfterARestart)
{
    ::kill(-static_cast<pid_t>(m_board.processId()), SIGKILL);
    ASSERT_TRUE(m_board.waitForFinished());
    const QString queue = m_scratch.filePath(QStringLiteral("queue"));
    auto choice = [this] { return BoardSharing::Choice { true, m_url.authority() }; };
    {
        BoardSharing quitting(choice, BoardQueue(queue));
        int postponed = 0;
        QObject::connect(&quitting, &BoardSharing::postponed, [&postponed] { ++postponed; });
        quitting.share(QStringLiteral("Ann"), committed("game.replay"));
        ASSERT_TRUE(waitFor([&] { return postponed > 0; }));
    }
    ASSERT_EQ(BoardQueue(queue).pending().size(), 1u);

    SetUp();
    BoardSharing started(choice, BoardQueue(queue));
    std::vector<BoardClient::Sent> sent;
    QObject::connect(&started, &BoardSharing::sent, [&sent](const BoardClient::Sent& result) { sent.push_back(result); });
    ASSERT_TRUE(waitFor([&] { return !sent.empty(); }, BoardSharing::firstWaitMs + 20000));
    EXPECT_EQ(sent[0].status, 201);
    EXPECT_TRUE(BoardQueue(queue).pending().empty());
    std::optional<BoardClient::Top> top;
    m_client.top(m_url, 10, [&top](const BoardClient::Top& got) { top = got; });
    ASSERT_TRUE(waitFor([&] { return top.has_value(); }));
    EXPECT_EQ(top->games.size(), 1u);
}

}

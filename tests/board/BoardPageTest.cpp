#include "Shell/Board/BoardPage.h"
#include "Shell/Board/BoardSharing.h"

#include "tests/board/BoardTestSupport.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The Board tab in a dialog of its own, on a board that lists one game and serves a replay.
class Tab : public testing::Test {
protected:
    void open(BoardSharing::Choice choice)
    {
        m_sharing = std::make_unique<BoardSharing>([choice] { return choice; }, BoardQueue(m_scratch.filePath(QStringLiteral("queue"))));
        m_dialog = std::make_unique<QDialog>();
        m_page = new BoardPage(m_sharing.get(), m_simulator, [this](Replay::Recording recording) { m_watched = recording; });
        (new QVBoxLayout(m_dialog.get()))->addWidget(m_page);
        m_dialog->show();
    }
    QString message() const { return m_page->message()->text(); }

    QByteArray m_listed = R"({"games":[{"id":7,"name":"Ann","score":0,"level":1,"ticks":1105,"date":"2027-01-01T20:00:00Z"}]})";
    QByteArray m_served = committed("game.replay");
    TinyServer m_board { [this](const TinyServer::Request& request) {
        if (request.target == "/api/v1/top?limit=10")
            return TinyServer::Answer { 200, m_listed };
        if (request.target == "/api/v1/games/7/replay")
            return TinyServer::Answer { 200, m_served };
        return TinyServer::Answer { 404, R"({"error":"no such game"})" };
    } };
    QTemporaryDir m_scratch;
    QString m_simulator = QStringLiteral(ROCKFIELD_SIM);
    std::unique_ptr<BoardSharing> m_sharing;
    std::unique_ptr<QDialog> m_dialog;
    BoardPage* m_page { nullptr };
    std::optional<Replay::Recording> m_watched;
};

TEST_F(Tab, WithNoBoardChosenNothingIsAskedOfAnyBoard)
{
    ASSERT_TRUE(m_board.listening());
    for (BoardSharing::Choice choice : { BoardSharing::Choice { false, QStringLiteral("127.0.0.1:%1").arg(m_board.port()) }, BoardSharing::Choice { true, QString() } }) {
        open(choice);
        EXPECT_TRUE(message().contains(QStringLiteral("Preferences"))) << message().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_page->games()->rowCount(), 0);
    }
    EXPECT_TRUE(m_board.requests().empty());
    open({ true, QStringLiteral("ftp://somewhere") });
    EXPECT_TRUE(message().contains(QStringLiteral("is not a board's address"))) << message().toStdString();
}

TEST_F(Tab, ABoardThatCannotBeReachedIsOneLine)
{
    open({ true, QStringLiteral("127.0.0.1:%1").arg(freePort()) });
    ASSERT_TRUE(waitFor([&] { return message().contains(QStringLiteral("cannot be reached")); })) << message().toStdString();
    EXPECT_EQ(message().count(QLatin1Char('\n')), 0);
    EXPECT_EQ(m_page->games()->rowCount(), 0);
}

// Watch plays only a replay the simulator finds agreeing, with the score the board shows.
TEST_F(Tab, WatchPlaysOnlyAReplayThatHoldsWithTheBoardsScore)
{
    struct Row {
        const char* what;
        QByteArray served;
        int listedScore;
        const char* says; // empty when it plays
    };
    const Row rows[] = {
        { "agrees", committed("game.replay"), 0, "" },
        { "one key changed", committed("game-one-key-changed.replay"), 0, "disagrees at tick 500" },
        { "another score than listed", committed("game.replay"), 5000, "reaches 0 points, not the board's 5000" },
        { "no replay", "<html>a login page</html>", 0, "is not one" },
    };
    ASSERT_TRUE(m_board.listening());
    ASSERT_FALSE(rows[0].served.isEmpty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_served = row.served;
        m_listed.replace(QByteArray(R"("score":0,)"), QByteArray(R"("score":)") + QByteArray::number(row.listedScore) + ',');
        m_watched.reset();
        open({ true, QStringLiteral("127.0.0.1:%1").arg(m_board.port()) });
        ASSERT_TRUE(waitFor([&] { return m_page->games()->rowCount() == 1; })) << message().toStdString();
        auto* watch = qobject_cast<QPushButton*>(m_page->games()->cellWidget(0, 5));
        ASSERT_TRUE(watch);
        watch->click();
        if (!*row.says) {
            ASSERT_TRUE(waitFor([&] { return m_watched.has_value(); })) << message().toStdString();
            EXPECT_EQ(m_watched->seed, 17u);
            EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        } else {
            ASSERT_TRUE(waitFor([&] { return message().contains(QString::fromLatin1(row.says)); })) << message().toStdString();
            EXPECT_FALSE(m_watched);
            EXPECT_TRUE(m_dialog->isVisible());
        }
        m_listed.replace(QByteArray(R"("score":)") + QByteArray::number(row.listedScore) + ',', QByteArray(R"("score":0,)"));
    }
}

// No simulator to check with: nothing is played, and the tab says why.
TEST_F(Tab, WithNoSimulatorNothingIsPlayed)
{
    ASSERT_TRUE(m_board.listening());
    m_simulator = m_scratch.filePath(QStringLiteral("no-such-simulator"));
    open({ true, QStringLiteral("127.0.0.1:%1").arg(m_board.port()) });
    ASSERT_TRUE(waitFor([&] { return m_page->games()->rowCount() == 1; })) << message().toStdString();
    qobject_cast<QPushButton*>(m_page->games()->cellWidget(0, 5))->click();
    ASSERT_TRUE(waitFor([&] { return message().contains(QStringLiteral("cannot be started")); })) << message().toStdString();
    EXPECT_FALSE(m_watched);
}

}

#pragma once

#include "Shell/Board/BoardClient.h"
#include "Records/ReplayFile.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class BoardSharing;
class QLabel;
class QProcess;
class QTableWidget;

// The High Scores dialog's Board tab: the board's ten best games, and Watch for each, which
// fetches the game's replay, has the simulator play it through in a process of its own (a
// replay that does not agree is never shown), then plays it in the window. Whatever goes
// wrong is one line in the tab.
class BoardPage : public QWidget {
    Q_OBJECT

public:
    using Watch = std::function<void(Replay::Recording)>;

    // simulator: the rockfield-sim program that verifies a fetched replay.
    BoardPage(BoardSharing* sharing, QString simulator, Watch watch, QWidget* parent = nullptr);
    ~BoardPage() override;

    QLabel* message() const { return m_message; }
    QTableWidget* games() const { return m_games; }

    static constexpr int shown = 10;
    // The longest the simulator may take over one replay.
    static constexpr int verifyTimeoutMs = 60000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showGames(const BoardClient::Top& top);
    void watch(const BoardClient::Game& game);
    void verify(const BoardClient::Game& game, const QByteArray& text);
    void verified(const BoardClient::Game& game, Replay::Recording recording, int status, const QString& said);
    void fail(const QString& line);

    QPointer<BoardSharing> m_sharing;
    QString m_simulator;
    Watch m_watch;
    QLabel* m_message;
    QTableWidget* m_games;
    QPointer<QProcess> m_verifying;
};

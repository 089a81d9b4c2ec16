#pragma once

#include "Shell/Board/BoardClient.h"
#include "Shell/Board/BoardQueue.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <functional>

// Every game that ends goes to the board the player named, in the background: it is kept in
// the queue first, and leaves it only once the board has it or has refused it for good, so a
// game that ends while the board cannot be reached is sent later (at the next game, on the
// next start, or when the wait between tries is over). Nothing is sent without an address.
class BoardSharing : public QObject {
    Q_OBJECT

public:
    // What the player chose in Preferences, asked again before each sending.
    struct Choice {
        bool share { false };
        QString address;
    };
    using ReadChoice = std::function<Choice()>;

    BoardSharing(ReadChoice choice, BoardQueue queue, QObject* parent = nullptr);
    // Waits for a game being written to the queue.
    ~BoardSharing() override;

    // The board's address when the player shares scores with one; none otherwise (and the
    // reason, when the address written cannot be one).
    std::optional<QUrl> board(QString* error = nullptr) const;
    BoardClient& client() { return m_client; }

    // A game that ended, with the player's name: written to the queue away from the window's
    // thread (the disk may be slow), then sent.
    void share(const QString& name, const QByteArray& replay);
    // Sends what waits, if anything does and nothing is on its way.
    void sendWaiting();

    // The waits between tries while the board cannot be reached: doubled each time up to
    // the longest.
    static constexpr int firstWaitMs = 2000;
    static constexpr int longestWaitMs = 60000;

signals:
    // One game sent: kept or refused for good (never for one sent again later).
    void sent(const BoardClient::Sent& result);
    // One game that could not be sent now and waits to be sent again.
    void postponed(const BoardClient::Sent& result);

private:
    void sendNext(const QUrl& board);
    void tryAgainLater();
    void say(const std::string& line);

    ReadChoice m_choice;
    BoardQueue m_queue;
    QThreadPool m_writing; // one thread, made when a game is first kept
    BoardClient m_client;
    QTimer m_retry;
    int m_wait { firstWaitMs };
    bool m_sending { false };
    bool m_saidUnreachable { false };
};

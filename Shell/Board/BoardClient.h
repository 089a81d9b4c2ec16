#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// What the game says to a board, over HTTP in the background: a finished game's replay sent,
// the best games asked for, one game's replay fetched. Every answer comes back once, on the
// event loop, as a value; nothing waits.
class BoardClient : public QObject {
    Q_OBJECT

public:
    // The board's address as the player writes it: "host:port" or an http(s) URL; none
    // with the reason when it cannot be one.
    static std::optional<QUrl> address(const QString& written, QString& error);

    explicit BoardClient(QObject* parent = nullptr);

    struct Sent {
        enum class Outcome {
            Kept, // 2xx: the board has the game
            Refused, // a 4xx that sending again cannot change (not a replay, one that disagrees)
            Later, // unreachable, busy or down: the same game is sent again later
        };
        Outcome outcome { Outcome::Later };
        int status { 0 }; // 0 when no answer came
        qint64 id { 0 };
        int score { 0 };
        int level { 0 };
        int rank { 0 };
        qint64 tick { -1 }; // where a refused replay first disagrees, when the board says
        QString message; // one line for the player (empty when kept)
    };
    void submit(const QUrl& board, const QString& name, const QByteArray& replay, std::function<void(const Sent&)> done);

    struct Game {
        qint64 id { 0 };
        QString name;
        int score { 0 };
        int level { 0 };
        qint64 ticks { 0 };
        QString date;
    };
    struct Top {
        std::vector<Game> games;
        QString error; // empty when the list came
    };
    void top(const QUrl& board, int limit, std::function<void(const Top&)> done);

    struct Replay {
        QByteArray text;
        QString error; // empty when the file came
    };
    void replay(const QUrl& board, qint64 id, std::function<void(const Replay&)> done);

    // How long one request may go without a byte before it is given up.
    static constexpr int transferTimeoutMs = 15000;
    // The most an answer may hold: the board keeps no replay larger than 1 MB.
    static constexpr qint64 largestAnswer = 2 * 1024 * 1024;

private:
    QNetworkReply* send(QNetworkReply* reply, std::function<void(QNetworkReply*, const QByteArray&, const QString&)> done);

    QNetworkAccessManager* network();

    QNetworkAccessManager* m_network { nullptr };
};

/*
 * Puts three kinds of request to a board over HTTP and hands each reply to a callback as a plain
 * value. A request gets its URL from at(), which places the API path below the board's own path,
 * and its common settings from request(). send() gathers the body under a size limit and passes
 * reply, body and failure to a lambda, which reads the JSON and settles between result and error.
 * Callers get control back at once; the callbacks run later, on the reply's finished signal.
 */
#include "Shell/Board/BoardClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace {

// Trailing slashes are cut because path brings its own: a board path of "/club/" with
// "/api/v1/top" gives "/club/api/v1/top", and an empty or "/" path gives just "/api/v1/top".
QUrl at(const QUrl& board, const QString& path)
{
    QUrl url = board;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest made(url);
    made.setTransferTimeout(BoardClient::transferTimeoutMs);
    // A board answers where it is asked; a redirect is no answer.
    made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    made.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("rockfield"));
    return made;
}

// Bytes that do not parse, or that hold something other than an object, give an empty object, so
// callers can look up keys without a check and get the defaults.
QJsonObject objectOf(const QByteArray& body)
{
    QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// One line from the board's answer, or from the reply's own error.
QString problemOf(QNetworkReply* reply, const QByteArray& body, const QString& failure)
{
    // The failure text from send() comes first: after its abort() the reply's own error would only
    // tell of a cancelled operation.
    if (!failure.isEmpty())
        return failure;
    // Without an HTTP answer the attribute is unset and toInt() gives 0, which is how an
    // unreachable board is told from one that answered.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The board's text goes to the player and to stderr, so it is folded into one line and cut to
    // 200 characters.
    QString said = objectOf(body).value(QStringLiteral("error")).toString().simplified().left(200);
    if (status == 0)
        return QObject::tr("the board cannot be reached (%1)").arg(reply->errorString());
    // The board's text is put in last, so a "%1" inside it is not taken for a place to fill.
    return said.isEmpty() ? QObject::tr("the board answered %1").arg(status) : QObject::tr("the board answered %1: %2").arg(status).arg(said);
}

}

std::optional<QUrl> BoardClient::address(const QString& written, QString& error)
{
    QString text = written.trimmed();
    if (text.isEmpty()) {
        error = tr("no address");
        return std::nullopt;
    }
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    QUrl url(text, QUrl::StrictMode);
    // at() extends only the path. A query in the address would be overwritten by submit() and
    // top() but carried along by replay(), so an address with one is refused.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        error = tr("\"%1\" is not a board's address (host:port, or an http or https address)").arg(written.trimmed().left(100));
        return std::nullopt;
    }
    return url;
}

BoardClient::BoardClient(QObject* parent)
    : QObject(parent)
{
}

QNetworkAccessManager* BoardClient::network()
{
    // Made at the first request: a player who names no board never starts the network stack.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

// Both handlers need the same body and failure, hence the shared pointers; they live as long as
// the connections. With this as the context object, a client that is destroyed first calls no
// callback.
QNetworkReply* BoardClient::send(QNetworkReply* reply, std::function<void(QNetworkReply*, const QByteArray&, const QString&)> done)
{
    auto body = std::make_shared<QByteArray>();
    auto failure = std::make_shared<QString>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, failure] {
        *body += reply->readAll();
        // The text is set before abort(), because abort() makes the reply emit finished, and that
        // handler passes the text on.
        if (body->size() > largestAnswer && failure->isEmpty()) {
            *failure = tr("the board's answer is larger than %1 bytes").arg(largestAnswer);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, failure, done = std::move(done)] {
        if (failure->isEmpty())
            *body += reply->readAll();
        // deleteLater() leaves the reply alive until control is back in the event loop, so done
        // can still read its status and error string.
        reply->deleteLater();
        done(reply, *body, *failure);
    });
    return reply;
}

void BoardClient::submit(const QUrl& board, const QString& name, const QByteArray& replay, std::function<void(const Sent&)> done)
{
    QUrl url = at(board, QStringLiteral("/api/v1/games"));
    // Encoding the name keeps it a single parameter: "A&B" is sent as "name=A%26B" and cannot
    // start a second one.
    url.setQuery(QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    QNetworkRequest made = request(url);
    made.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=us-ascii"));
    send(network()->post(made, replay), [done = std::move(done)](QNetworkReply* reply, const QByteArray& body, const QString& failure) {
        Sent sent;
        sent.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QJsonObject answer = objectOf(body);
        if (failure.isEmpty() && sent.status >= 200 && sent.status < 300) {
            sent.outcome = Sent::Outcome::Kept;
            sent.id = answer.value(QStringLiteral("id")).toInteger();
            sent.score = answer.value(QStringLiteral("score")).toInt();
            sent.level = answer.value(QStringLiteral("level")).toInt();
            sent.rank = answer.value(QStringLiteral("rank")).toInt();
            done(sent);
            return;
        }
        // Only an answer about the game itself is final: it is no replay, too large, or it
        // disagrees. Any other answer says more about the board or its address than the game.
        bool final = failure.isEmpty() && (sent.status == 400 || sent.status == 413 || sent.status == 422);
        // So 422 becomes Refused, while 404, 503, an unfollowed 302 or an answer over the size
        // limit becomes Later. BoardSharing removes a refused game from its queue but keeps a
        // postponed one.
        sent.outcome = final ? Sent::Outcome::Refused : Sent::Outcome::Later;
        // contains() tells a missing tick from tick 0, since toInteger() gives 0 for both; a
        // missing one leaves -1.
        if (answer.contains(QStringLiteral("tick")))
            sent.tick = answer.value(QStringLiteral("tick")).toInteger();
        sent.message = problemOf(reply, body, failure);
        done(sent);
    });
}

void BoardClient::top(const QUrl& board, int limit, std::function<void(const Top&)> done)
{
    QUrl url = at(board, QStringLiteral("/api/v1/top"));
    url.setQuery(QStringLiteral("limit=%1").arg(limit));
    send(network()->get(request(url)), [done = std::move(done)](QNetworkReply* reply, const QByteArray& body, const QString& failure) {
        Top top;
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!failure.isEmpty() || status != 200) {
            top.error = problemOf(reply, body, failure);
            done(top);
            return;
        }
        QJsonValue games = objectOf(body).value(QStringLiteral("games"));
        // A missing "games" key gives an undefined value, which is no array either, so it ends
        // here and is not mistaken for an empty list.
        if (!games.isArray()) {
            top.error = tr("the board's list of games cannot be read");
            done(top);
            return;
        }
        for (const QJsonValue& value : games.toArray()) {
            QJsonObject entry = value.toObject();
            Game game;
            game.id = entry.value(QStringLiteral("id")).toInteger();
            game.name = entry.value(QStringLiteral("name")).toString();
            game.score = entry.value(QStringLiteral("score")).toInt();
            game.level = entry.value(QStringLiteral("level")).toInt();
            game.ticks = entry.value(QStringLiteral("ticks")).toInteger();
            game.date = entry.value(QStringLiteral("date")).toString();
            // A missing or non-numeric id reads as 0, and replay() could not ask for such a game.
            // One bad entry rejects the whole list, so games and error are never both filled; the
            // break still reaches the single done() below.
            if (game.id <= 0) {
                top.games.clear();
                top.error = tr("the board's list of games cannot be read");
                break;
            }
            top.games.push_back(std::move(game));
        }
        done(top);
    });
}

void BoardClient::replay(const QUrl& board, qint64 id, std::function<void(const Replay&)> done)
{
    QUrl url = at(board, QStringLiteral("/api/v1/games/%1/replay").arg(id));
    send(network()->get(request(url)), [done = std::move(done)](QNetworkReply* reply, const QByteArray& body, const QString& failure) {
        Replay replay;
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!failure.isEmpty() || status != 200)
            replay.error = problemOf(reply, body, failure);
        else
            replay.text = body;
        done(replay);
    });
}

#include "Shell/Board/BoardSharing.h"

#include <cstdio>

BoardSharing::BoardSharing(ReadChoice choice, BoardQueue queue, QObject* parent)
    : QObject(parent)
    , m_choice(std::move(choice))
    , m_queue(std::move(queue))
    , m_client(this)
{
    m_writing.setMaxThreadCount(1);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BoardSharing::sendWaiting);
    // Games left from an earlier run go a moment after start-up, never before the first frame.
    m_retry.start(firstWaitMs);
}

BoardSharing::~BoardSharing()
{
    m_writing.waitForDone();
}

std::optional<QUrl> BoardSharing::board(QString* error) const
{
    Choice choice = m_choice();
    if (!choice.share || choice.address.trimmed().isEmpty())
        return std::nullopt;
    QString why;
    std::optional<QUrl> url = BoardClient::address(choice.address, why);
    if (!url && error)
        *error = why;
    return url;
}

void BoardSharing::share(const QString& name, const QByteArray& replay)
{
    QString error;
    if (!board(&error)) {
        if (!error.isEmpty())
            say("scores are not shared: " + error.toStdString());
        return;
    }
    // The sharing outlives the task (its destructor waits), and a call queued to it after it
    // is gone is dropped.
    m_writing.start([this, queue = m_queue, name, replay]() mutable {
        std::string problem;
        bool kept = queue.add({ name, replay }, problem).has_value();
        QMetaObject::invokeMethod(this, [this, kept, problem] {
            if (!kept) {
                say("the game cannot be kept for the board: " + problem);
                return;
            }
            // A new game is worth a try at once, whatever the wait was.
            m_retry.stop();
            m_wait = firstWaitMs;
            sendWaiting();
        }, Qt::QueuedConnection);
    });
}

void BoardSharing::sendWaiting()
{
    if (m_sending)
        return;
    std::optional<QUrl> url = board();
    if (!url) {
        // Nothing goes out unless the player names a board; what waits stays for then.
        return;
    }
    sendNext(*url);
}

void BoardSharing::sendNext(const QUrl& board)
{
    std::vector<QString> waiting = m_queue.pending();
    if (waiting.empty()) {
        m_wait = firstWaitMs;
        return;
    }
    QString key = waiting.front();
    std::string error;
    std::optional<BoardQueue::Submission> entry = m_queue.read(key, error);
    if (!entry) {
        // Not an entry this queue wrote: it can never be sent, and it would hold up the rest.
        say("a waiting game is dropped from the board queue: " + error);
        if (!m_queue.remove(key, error)) {
            say("the board queue cannot be changed: " + error);
            return;
        }
        sendNext(board);
        return;
    }
    m_sending = true;
    m_client.submit(board, entry->name, entry->replay, [this, key, board](const BoardClient::Sent& result) {
        m_sending = false;
        if (result.outcome == BoardClient::Sent::Outcome::Later) {
            if (!m_saidUnreachable)
                say(result.message.toStdString() + "; the game waits to be sent again");
            m_saidUnreachable = true;
            tryAgainLater();
            emit postponed(result);
            return;
        }
        m_saidUnreachable = false;
        if (result.outcome == BoardClient::Sent::Outcome::Refused)
            say("the board refused a game: " + result.message.toStdString());
        std::string error;
        if (!m_queue.remove(key, error)) {
            say("the board queue cannot be changed: " + error);
            return;
        }
        m_wait = firstWaitMs;
        emit sent(result);
        sendWaiting();
    });
}

void BoardSharing::tryAgainLater()
{
    m_retry.start(m_wait);
    m_wait = std::min(m_wait * 2, longestWaitMs);
}

void BoardSharing::say(const std::string& line)
{
    std::fprintf(stderr, "rockfield: %s\n", line.c_str());
}

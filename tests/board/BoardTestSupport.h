#pragma once

// What the board's client suites share: waiting on the event loop, a small HTTP server, and
// the committed replays of the simulator's tests.
#include <QCoreApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A small HTTP/1.1 server on loopback that answers each request as the test says and
// remembers what it was asked: enough to see what the client sends and how it takes answers.
class TinyServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray body;
    };
    struct Answer {
        int status;
        QByteArray body;
    };
    using Answering = std::function<Answer(const Request&)>;

    explicit TinyServer(Answering answering, quint16 port = 0)
        : m_answering(std::move(answering))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_listening = m_server.listen(QHostAddress::LocalHost, port);
    }

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }
    const std::vector<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
            *received += socket->readAll();
            qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QList<QByteArray> lines = received->left(end).split('\n');
            qsizetype length = 0;
            for (const QByteArray& line : lines) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (received->size() < end + 4 + length)
                return;
            QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            Request request { first.value(0), first.value(1), received->mid(end + 4, length) };
            received->clear();
            m_requests.push_back(request);
            Answer answer = m_answering(request);
            if (answer.status == 0) {
                socket->abort();
                return;
            }
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Answering m_answering;
    std::vector<Request> m_requests;
    bool m_listening { false };
};

// A loopback port where nothing listens (for as long as the test needs it to be free).
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A replay committed with the simulator's tests.
QByteArray committed(const char* name)
{
    QFile file(QStringLiteral(ROCKFIELD_SIM_SCRIPTS "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

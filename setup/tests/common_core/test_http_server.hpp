#pragma once

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <vector>

namespace velmora::testing {

// A small HTTP/1.1 server on 127.0.0.1 inside the test's own event loop: it records every
// request and answers each with the status and body set last, not at all when silent (a held
// request can be answered later), or with a 200 body that never ends when endless.
class TestHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };

    TestHttpServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()) + path;
    }
    void answer(int newStatus, const QByteArray& newBody) {
        status = newStatus;
        body = newBody;
        silent = false;
        endless = false;
    }
    void beSilent() { silent = true; }
    void beEndless() { endless = true; }

    // Answers the request of that index, held while the server was silent.
    void answerHeld(std::size_t index, int heldStatus, const QByteArray& heldBody) {
        if (index < sockets.size() && sockets[index]) {
            respond(sockets[index], heldStatus, heldBody);
        }
    }

    std::vector<Request> requests;
    // What the endless answers handed to the system, and how many of their connections closed.
    qint64 endlessBytesWritten = 0;
    int endlessConnectionsClosed = 0;

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            request.headers[lines[i].left(colon).trimmed().toLower()] =
                lines[i].mid(colon + 1).trimmed();
        }
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.push_back(request);
        sockets.emplace_back(socket);
        if (endless) {
            startEndless(socket);
        } else if (!silent) {
            respond(socket, status, body);
        }
    }

    static void respond(QTcpSocket* socket, int answerStatus, const QByteArray& answerBody) {
        const QByteArray sent = answerStatus == 204 ? QByteArray() : answerBody;
        socket->write("HTTP/1.1 " + QByteArray::number(answerStatus) +
                      " Answer\r\nContent-Length: " + QByteArray::number(sent.size()) + "\r\n\r\n" +
                      sent);
    }

    // A body without a length that goes on for as long as the peer reads it: a new piece
    // whenever the last one has been handed to the system.
    void startEndless(QTcpSocket* socket) {
        static const QByteArray piece(64 * 1024, 'x');
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 written) {
            endlessBytesWritten += written;
            if (socket->bytesToWrite() == 0) {
                socket->write(piece);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++endlessConnectionsClosed; });
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + piece);
    }

    QTcpServer server;
    QMap<QTcpSocket*, QByteArray> buffers;
    std::vector<QPointer<QTcpSocket>> sockets;  // of each request, in order
    int status = 200;
    QByteArray body = "ok";
    bool silent = false;
    bool endless = false;
};

}  // namespace velmora::testing

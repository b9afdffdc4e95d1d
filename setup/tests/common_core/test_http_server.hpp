#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <vector>

namespace velmora::testing {

// A small HTTP/1.1 server on 127.0.0.1 inside the test's own event loop: it records every
// request and answers each with the status and body set last, or not at all when silent.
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
    }
    void beSilent() { silent = true; }

    std::vector<Request> requests;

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
        if (!silent) {
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: " +
                          QByteArray::number(status == 204 ? 0 : body.size()) + "\r\n\r\n" +
                          (status == 204 ? QByteArray() : body));
        }
    }

    QTcpServer server;
    QMap<QTcpSocket*, QByteArray> buffers;
    int status = 200;
    QByteArray body = "ok";
    bool silent = false;
};

}  // namespace velmora::testing

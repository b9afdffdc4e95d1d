#include "shell/single_instance.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace velmora::shell {

namespace {

constexpr int kTimeoutMs = 3000;

QString runtime_dir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent)
    : QObject(parent), socket_path_(QDir(runtime_dir()).filePath(key)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { receive(socket); });
        }
    });
}

bool SingleInstanceGuard::hand_over(const QStringList& args, const QString& cwd) {
    QLocalSocket socket;
    socket.connectToServer(socket_path_);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return false;
    }
    const QJsonObject message{{"args", QJsonArray::fromStringList(args)}, {"cwd", cwd}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kTimeoutMs);
    }
    return true;
}

bool SingleInstanceGuard::listen() {
    if (server_.listen(socket_path_)) {
        return true;
    }
    // A socket left behind by a launcher that crashed: nobody answers on it any more.
    QLocalServer::removeServer(socket_path_);
    return server_.listen(socket_path_);
}

void SingleInstanceGuard::receive(QLocalSocket* socket) {
    const QJsonObject message = QJsonDocument::fromJson(socket->readAll()).object();
    socket->deleteLater();
    if (!message.contains("args")) {
        return;
    }
    QStringList args;
    for (const auto& arg : message.value("args").toArray()) {
        args << arg.toString();
    }
    emit secondInstance(args, message.value("cwd").toString());
}

}  // namespace velmora::shell

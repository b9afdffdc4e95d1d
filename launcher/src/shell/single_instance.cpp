#include "shell/single_instance.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <filesystem>

namespace velmora::shell {

namespace {

constexpr int kTimeoutMs = 3000;
// How long a start waits for the lock's owner to listen, and how often it tries to reach it.
constexpr int kHandOverBoundMs = 15000;
constexpr unsigned long kRetryPauseMs = 20;

// The socket's place: the user's lock folder, where the mutex lies too.
QString socket_path(const QString& key) {
    std::filesystem::path folder;
    if (platform::mutex_folder(platform::MutexScope::User, folder)) {
        return {};
    }
    return QDir(QFile::decodeName(folder.c_str())).filePath(key);
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent)
    : QObject(parent), key_(key), socket_path_(socket_path(key)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { receive(socket); });
        }
    });
}

SingleInstanceGuard::Claim SingleInstanceGuard::claim(const QStringList& args, const QString& cwd) {
    const QDeadlineTimer deadline(kHandOverBoundMs);
    for (;;) {
        if (platform::NamedMutex::create(QFile::encodeName(key_).toStdString(),
                                         platform::MutexScope::User, mutex_)) {
            return Claim::NoSocket;  // the user's lock folder cannot be used
        }
        if (mutex_.state() == platform::NamedMutex::State::Owned) {
            return listen();
        }
        if (hand_over(args, cwd)) {
            return Claim::HandedOver;
        }
        if (deadline.hasExpired()) {
            return Claim::Unanswered;
        }
        QThread::msleep(kRetryPauseMs);
    }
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

SingleInstanceGuard::Claim SingleInstanceGuard::listen() {
    // With the lock held, a socket already there was left by a launcher that ended without
    // removing it: nobody answers on it any more.
    QLocalServer::removeServer(socket_path_);
    return server_.listen(socket_path_) ? Claim::Owner : Claim::NoSocket;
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

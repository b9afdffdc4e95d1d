#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <optional>

#include "platform/named_mutex.hpp"

namespace velmora::shell {

// One launcher per user, keyed on the bundle identifier. The launcher that holds the user's
// named mutex of that name is the owner for its whole life and listens on the local socket
// beside it (in the user's lock folder, never TMPDIR); every other start hands its argument
// list and working folder to the owner.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owner,       // this process holds the lock and listens for later starts
        HandedOver,  // the owner took the arguments; this process should end
        Unanswered,  // another process holds the lock but never took the arguments
        NoSocket,    // the lock cannot be made, or this process holds it but cannot listen
    };

    explicit SingleInstanceGuard(const QString& key, QObject* parent = nullptr);

    // Takes the lock, or else hands `args` and `cwd` to the owner, retrying the connection while
    // the owner is still on its way to listening (within a bound).
    Claim claim(const QStringList& args, const QString& cwd);

signals:
    void secondInstance(const QStringList& args, const QString& cwd);

private:
    bool hand_over(const QStringList& args, const QString& cwd);
    Claim listen();
    void receive(QLocalSocket* socket);

    QString key_;
    QString socket_path_;
    platform::NamedMutex mutex_;
    QLocalServer server_;
};

}  // namespace velmora::shell

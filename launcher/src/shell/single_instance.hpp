#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <optional>

#include "platform/file_lock.hpp"

namespace velmora::shell {

// One launcher per user session, keyed on the bundle identifier. The launcher that holds the
// lock file beside the local socket is the owner for its whole life and listens on the socket;
// every other start hands its argument list and working folder to the owner.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owner,       // this process holds the lock and listens for later starts
        HandedOver,  // the owner took the arguments; this process should end
        Unanswered,  // another process holds the lock but never took the arguments
        NoSocket,    // this process holds the lock but cannot listen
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

    QString socket_path_;
    QString lock_path_;
    platform::FileLock lock_;
    QLocalServer server_;
};

}  // namespace velmora::shell

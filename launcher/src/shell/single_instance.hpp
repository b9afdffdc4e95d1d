#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace velmora::shell {

// One launcher per user session, keyed on the bundle identifier. The first start listens on a
// local socket; a later start hands its argument list and working folder to it.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const QString& key, QObject* parent = nullptr);

    // True when a running instance took the arguments; this process should then end.
    bool hand_over(const QStringList& args, const QString& cwd);
    // Starts listening for later starts; false when the socket cannot be made.
    bool listen();

signals:
    void secondInstance(const QStringList& args, const QString& cwd);

private:
    void receive(QLocalSocket* socket);

    QString socket_path_;
    QLocalServer server_;
};

}  // namespace velmora::shell

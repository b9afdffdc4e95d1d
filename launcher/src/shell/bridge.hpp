#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "commands/app_state.hpp"
#include "commands/task_runner.hpp"

namespace velmora::shell {

class MainWindow;

// The one object the page reaches through the web channel, registered as "shell". Commands go
// through invoke() and are answered by replied(); events arrive through emitted(). The other
// slots are the shell's own window operations, which never reach the command dispatcher.
class ShellBridge : public QObject {
    Q_OBJECT
public:
    ShellBridge(const App& app, TaskRunner& runner, MainWindow& window);

    // close_splashscreen: there is no splash window here, so this shows "main".
    void show_main();

public slots:
    void invoke(int id, const QString& command, const QString& argsJson);

    void minimize();
    void unminimize();
    void hide();
    void close();
    bool isMinimized();
    void startDragging();
    QString getName();
    QString getVersion();
    QVariant pickFolders();
    bool openLink(const QString& url);

signals:
    void replied(int id, bool ok, const QString& valueJson);
    void emitted(const QString& event, const QString& payloadJson);

private:
    const App& app_;
    TaskRunner& runner_;
    MainWindow& window_;
};

// Links the page may hand to the system browser.
bool is_openable_link(const QString& url);

}  // namespace velmora::shell

#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "platform/named_mutex.hpp"

class MainWindow;
class QApplication;

// The uninstaller's start-up: one instance per machine, the application with its language and
// font, the recorded install folder, the window, and the program's two ways out.
class Controller : public QObject {
    Q_OBJECT

public:
    explicit Controller(QObject* parent = nullptr);

    // Builds the application; always true.
    virtual bool init(int& argc, char** argv);
    // Hides the window at once, schedules it for deletion and forgets it.
    virtual void releaseMainWindow();
    // Shows the window and runs the event loop until the program quits.
    virtual void run();
    // True when another instance holds the mutex "com.uninstaller.vm".
    virtual bool isAlreadyRunning();

    // The install folder recorded in the product's uninstall entry; empty when there is none.
    QString readInstallPath() const;
    // Writes the self-delete batch into the install folder and starts it hidden.
    void writeDelayDeleteBatch(const QString& batchFile);

private slots:
    void onExit();
    void onUninstallDelay();

private:
    MainWindow* mainWindow = nullptr;
    QApplication* app = nullptr;
    std::optional<velmora::platform::NamedMutex> mutex;
    QString installPath;
};

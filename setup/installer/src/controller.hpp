#pragma once

#include <QObject>
#include <optional>

#include "platform/named_mutex.hpp"

class QApplication;
class MainWindow;

// The installer's start-up: one installer at a time, the application with its translation and
// font, and the one main window until it asks to quit.
class Controller : public QObject {
    Q_OBJECT

public:
    Controller() = default;

    // Builds the application; true when it is ready to run.
    virtual bool init(int& argc, char** argv);
    // Hides the main window at once, schedules it for deletion and forgets it.
    virtual void releaseMainWindow();
    // Shows the main window and runs the event loop until it ends.
    virtual void run();
    // True when another installer holds the single-instance name.
    virtual bool isAlreadyRunning();

private slots:
    void onExit();

private:
    MainWindow* mainWindow = nullptr;
    QApplication* app = nullptr;
    // Held for the life of the process, so that the name stays taken.
    std::optional<velmora::platform::NamedMutex> mutex;
};

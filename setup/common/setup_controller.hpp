#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "platform/named_mutex.hpp"

class QApplication;
class QWidget;

// What the start-up objects of both setup programs share: one instance per machine through a
// named mutex, never an installer and an uninstaller at work at once, the application with its
// translation and font, and the one main window, let go on the way out.
class SetupController : public QObject {
    Q_OBJECT

public:
    // Builds the application; true when it is ready to run.
    virtual bool init(int& argc, char** argv) = 0;
    // Hides the main window at once, schedules it for deletion and forgets it.
    virtual void releaseMainWindow();
    // Shows the main window and runs the event loop until the program quits.
    virtual void run() = 0;
    // True when another instance holds the program's single-instance mutex. Otherwise the
    // program also takes the mutex that both setup programs share, or learns that the other
    // program holds it.
    virtual bool isAlreadyRunning();

protected:
    SetupController(QString mutexName, QObject* parent);

    // The application over the command line: it quits when its last window closes, runs in the
    // program's own folder, in `language` (empty: the user's interface language) and with the
    // application font; a write past the file-size limit fails instead of ending the program.
    void startApplication(int& argc, char** argv, const QString& language);
    // Lets the main window go and ends the event loop once the reported events are out (at
    // most a few seconds).
    void exitApplication();
    bool hasApplication() const { return app != nullptr; }
    // While the other setup program works, shows the prompt `text` with the button `confirmText`
    // in place of the main window and runs the event loop until the prompt is closed; true
    // then, false at once when the other program does not run.
    bool refuseWhileOtherSetupRuns(const QString& text, const QString& confirmText);
    // The handle of the mutex that both setup programs share, to hand to a program that must
    // hold it beyond this one's end; none when this program does not hold it.
    std::optional<velmora::platform::NativeHandle> setupMutexHandle() const;

    QWidget* mainWindow = nullptr;

private:
    QApplication* app = nullptr;
    const QString mutexName;
    // Held for the life of the process, so that the names stay taken.
    std::optional<velmora::platform::NamedMutex> mutex;
    std::optional<velmora::platform::NamedMutex> setupMutex;  // shared by both programs
    bool otherSetupRuns = false;
};

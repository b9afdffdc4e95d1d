#pragma once

#include <QString>

#include "common/setup_controller.hpp"
#include "common/setup_error.hpp"

// The uninstaller's start-up: one instance per machine, the application with its language and
// font, the window, and the program's two ways out, the one after a finished removal with the
// self-delete of the folder it took.
class Controller : public SetupController {
    Q_OBJECT

public:
    explicit Controller(QObject* parent = nullptr);

    // Builds the application; always true.
    bool init(int& argc, char** argv) override;
    // Shows the window and runs the event loop until the program quits.
    void run() override;

    // Writes the self-delete batch into the install folder and starts it hidden.
    SetupResult<> writeDelayDeleteBatch(const QString& batchFile);

private slots:
    void onExit();
    void onUninstallDelay();

private:
    QString installPath;  // the folder the finished removal took
};

#pragma once

#include <QString>

#include "common/setup_controller.hpp"

// The uninstaller's start-up: one instance per machine, the application with its language and
// font, the recorded install folder, the window, and the program's two ways out.
class Controller : public SetupController {
    Q_OBJECT

public:
    explicit Controller(QObject* parent = nullptr);

    // Builds the application; always true.
    bool init(int& argc, char** argv) override;
    // Shows the window and runs the event loop until the program quits.
    void run() override;

    // The install folder recorded in the product's uninstall entry; empty when there is none.
    QString readInstallPath() const;
    // Writes the self-delete batch into the install folder and starts it hidden.
    void writeDelayDeleteBatch(const QString& batchFile);

private slots:
    void onExit();
    void onUninstallDelay();

private:
    QString installPath;
};

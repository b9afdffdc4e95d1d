/*
 * Runs the uninstaller as one instance under its own mutex name: run refuses while another setup
 * program runs, builds the window once and enters the event loop. Of the window's two signals,
 * quitApplication just exits, while delayDelete records the removed folder, exits, and then writes
 * and starts the hidden self-delete batch for that folder, handing down the setup programs' mutex.
 */
#include "controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include "common/product_registration.hpp"
#include "delay_delete_batch.hpp"
#include "main_window.hpp"
#include "uninstaller_names.hpp"

Controller::Controller(QObject* parent)
    : SetupController(QLatin1String(velmora::uninstaller::names::kMutex), parent) {}

bool Controller::init(int& argc, char** argv) {
    startApplication(argc, argv, QString());
    return true;
}

void Controller::run() {
    if (refuseWhileOtherSetupRuns(tr("The Velmora installer is running. Please start the "
                                     "uninstaller again once it has finished."),
                                  tr("Confirm"))) {
        return;
    }
    // The window is built and connected only once, so a second call of run shows the same window
    // without connecting its signals twice.
    if (!mainWindow) {
        auto* window = new MainWindow;
        connect(window, &MainWindow::quitApplication, this, &Controller::onExit);
        connect(window, &MainWindow::delayDelete, this, &Controller::onUninstallDelay);
        mainWindow = window;
    }
    mainWindow->show();
    QApplication::exec();
}

void Controller::onExit() {
    exitApplication();
}

// The batch starts only once the events are out: it ends this program a second after it starts.
void Controller::onUninstallDelay() {
    if (const auto* window = qobject_cast<MainWindow*>(mainWindow)) {
        installPath = window->removedFolder();
    }
    exitApplication();
    qDebug() << "onUninstallDelay: installpath:" << installPath;
    const auto batchFile = delayDeleteBatchFor(installPath, productName(), QDir::separator());
    // A folder refused by name, or because it is a link, a mount root or no folder at all, leaves
    // no batch behind, only a debug line.
    if (!batchFile) {
        // The removal took the whole folder, or none.
        qDebug() << "onUninstallDelay: no batch:" << batchFile.error().debug().c_str();
    } else if (const auto started = writeDelayDeleteBatch(*batchFile); !started) {
        qDebug() << "onUninstallDelay: cannot" << started.error().debug().c_str();
    }
}

SetupResult<> Controller::writeDelayDeleteBatch(const QString& batchFile) {
    VELMORA_TRY(writeDelayDeleteBatchFile(batchFile));
    return startDelayDeleteBatch(batchFile, setupMutexHandle());
}

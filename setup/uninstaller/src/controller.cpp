#include "controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include "batch_interpreter.hpp"
#include "common/product_registration.hpp"
#include "install_folder.hpp"
#include "main_window.hpp"

Controller::Controller(QObject* parent)
    : SetupController(QStringLiteral("com.uninstaller.vm"), parent) {}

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
    if (const auto batchFile = delayDeleteBatchFor(installPath, productName(), QDir::separator())) {
        writeDelayDeleteBatch(*batchFile);
    }
}

void Controller::writeDelayDeleteBatch(const QString& batchFile) {
    if (const auto failed = writeDelayDeleteBatchFile(batchFile)) {
        qDebug() << "onUninstallDelay: cannot write" << batchFile << failed.message().c_str();
    } else if (const auto failed = startDelayDeleteBatch(batchFile, setupMutexHandle())) {
        qDebug() << "onUninstallDelay: cannot start" << batchFile << failed.message().c_str();
    }
}

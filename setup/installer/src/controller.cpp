#include "controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QScreen>

#include "common/resource_files.hpp"
#include "installer_names.hpp"
#include "main_window.hpp"

Controller::Controller()
    : SetupController(QLatin1String(velmora::installer::names::kInstallerMutex), nullptr) {}

bool Controller::init(int& argc, char** argv) {
    // No language is asked for: the loader takes the user's interface language.
    const QString language;
    qDebug() << "lang: " << language;
    startApplication(argc, argv, language);
    // No other installer runs now: a tools folder still there belongs to a run that was ended.
    removeLeftoverToolsFolders();
    return true;
}

void Controller::run() {
    if (refuseWhileOtherSetupRuns(tr("The Velmora uninstaller is running. Please start the "
                                     "installer again once it has finished."),
                                  tr("Confirm"))) {
        return;
    }
    if (!mainWindow) {
        auto* window = new MainWindow;
        connect(window, &MainWindow::exitApp, this, &Controller::onExit);
        mainWindow = window;
    }
    // Placed by us, so that the window knows where it stands: a window manager's own placement
    // may not reach it, and the first change of height would then move it to the corner.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    mainWindow->move(screen.center() - mainWindow->rect().center());
    mainWindow->show();
    QApplication::exec();
}

void Controller::onExit() {
    exitApplication();
}

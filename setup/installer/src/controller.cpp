#include "controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QScreen>
#include <QTranslator>

#include "common/event_tracking_report.hpp"
#include "common/translation_manager.hpp"
#include "main_window.hpp"

namespace {

constexpr char kMutexName[] = "com.installer.vm";

}  // namespace

bool Controller::isAlreadyRunning() {
    using velmora::platform::NamedMutex;
    mutex = NamedMutex::create(kMutexName);
    if (mutex->state() == NamedMutex::State::AlreadyExists) {
        mutex.reset();
        return true;
    }
    return false;
}

bool Controller::init(int& argc, char** argv) {
    app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    auto* translator = new QTranslator;
    const QString language = QString().toLower();
    qDebug() << "lang: " << language;
    TranslationManager translations;
    translations.load(translator, language);
    QApplication::installTranslator(translator);
    QApplication::setFont(translations.appFont());
    return true;
}

void Controller::run() {
    if (!mainWindow) {
        mainWindow = new MainWindow;
        connect(mainWindow, &MainWindow::exitApp, this, &Controller::onExit);
    }
    // Placed by us, so that the window knows where it stands: a window manager's own placement
    // may not reach it, and the first change of height would then move it to the corner.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    mainWindow->move(screen.center() - mainWindow->rect().center());
    mainWindow->show();
    QApplication::exec();
}

void Controller::releaseMainWindow() {
    if (mainWindow) {
        mainWindow->hide();
        mainWindow->deleteLater();
        mainWindow = nullptr;
    }
}

void Controller::onExit() {
    releaseMainWindow();
    if (app) {
        quitOnceReportsAreOut();
    }
}

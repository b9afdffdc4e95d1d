#include "common/setup_controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>
#include <QWidget>

#include "common/event_tracking_report.hpp"
#include "common/translation_manager.hpp"
#include "platform/file_size_limit.hpp"

SetupController::SetupController(QString mutexName, QObject* parent)
    : QObject(parent), mutexName(std::move(mutexName)) {}

bool SetupController::isAlreadyRunning() {
    using velmora::platform::NamedMutex;
    mutex.emplace();
    if (const auto error = NamedMutex::create(mutexName.toStdString(), *mutex)) {
        // As on Windows, a mutex that cannot be made at all does not stop the start.
        qDebug() << "isAlreadyRunning:" << QString::fromStdString(error.message());
        mutex.reset();
        return false;
    }
    if (mutex->state() == NamedMutex::State::AlreadyExists) {
        mutex.reset();
        return true;
    }
    return false;
}

void SetupController::startApplication(int& argc, char** argv, const QString& language) {
    // A file-size limit ends a write with an error that the programs report, never the program.
    velmora::platform::fail_writes_past_file_size_limit();
    app = new QApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    auto* translator = new QTranslator;
    TranslationManager translations;
    translations.load(translator, language);
    QCoreApplication::installTranslator(translator);
    QApplication::setFont(translations.appFont());
}

void SetupController::releaseMainWindow() {
    if (mainWindow) {
        mainWindow->hide();
        mainWindow->deleteLater();
        mainWindow = nullptr;
    }
}

void SetupController::exitApplication() {
    releaseMainWindow();
    if (app) {
        quitOnceReportsAreOut();
    }
}

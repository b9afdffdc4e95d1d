#include "common/setup_controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>
#include <QWidget>

#include "common/event_tracking_report.hpp"
#include "common/required_names.hpp"
#include "common/tips_window.hpp"
#include "common/translation_manager.hpp"
#include "platform/file_size_limit.hpp"

namespace {

// Takes the machine-wide mutex `name` into `mutex`; false when another process holds it. As on
// Windows, a mutex that cannot be made at all does not stop the start.
bool takeMutex(const std::string& name, std::optional<velmora::platform::NamedMutex>& mutex) {
    using velmora::platform::NamedMutex;
    mutex.emplace();
    if (const auto error =
            NamedMutex::create(name, velmora::platform::MutexScope::Machine, *mutex)) {
        qDebug() << "isAlreadyRunning:" << QString::fromStdString(name)
                 << QString::fromStdString(error.message());
        mutex.reset();
        return true;
    }
    if (mutex->state() == NamedMutex::State::AlreadyExists) {
        mutex.reset();
        return false;
    }
    return true;
}

}  // namespace

SetupController::SetupController(QString mutexName, QObject* parent)
    : QObject(parent), mutexName(std::move(mutexName)) {}

bool SetupController::isAlreadyRunning() {
    if (!takeMutex(mutexName.toStdString(), mutex)) {
        return true;
    }
    otherSetupRuns = !takeMutex(velmora::setup::names::kSetupMutex, setupMutex);
    return false;
}

bool SetupController::refuseWhileOtherSetupRuns(const QString& text, const QString& confirmText) {
    if (!otherSetupRuns) {
        return false;
    }
    qDebug() << "isAlreadyRunning: the other setup program runs";
    auto* prompt = new TipsWindow;
    connect(prompt, &BorderlessWindow::widgetClosed, this, [this] { exitApplication(); });
    mainWindow = prompt;
    // Above the other program's window, which has the focus: the prompt is this program's only
    // window.
    prompt->setWindowFlag(Qt::WindowStaysOnTopHint);
    prompt->setTips(text, confirmText, QString(), false);
    QApplication::exec();
    return true;
}

std::optional<velmora::platform::NativeHandle> SetupController::setupMutexHandle() const {
    if (!setupMutex) {
        return std::nullopt;
    }
    return setupMutex->handle();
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

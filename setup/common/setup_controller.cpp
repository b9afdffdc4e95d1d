#include "common/setup_controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>
#include <QWidget>

#include "common/event_tracking_report.hpp"
#include "common/required_names.hpp"
#include "common/setup_error.hpp"
#include "common/tips_window.hpp"
#include "common/translation_manager.hpp"
#include "platform/file_size_limit.hpp"

namespace {

using velmora::platform::NamedMutex;

// Takes the machine-wide mutex `name` into `mutex`, which stays empty unless this process holds
// it: Owned, AlreadyExists when another process holds it, or Mutex when it cannot be made.
SetupResult<NamedMutex::State> takeMutex(const std::string& name,
                                         std::optional<NamedMutex>& mutex) {
    mutex.emplace();
    if (const auto error =
            NamedMutex::create(name, velmora::platform::MutexScope::Machine, *mutex)) {
        mutex.reset();
        return SetupError(SetupErrorKind::Mutex, QString::fromStdString(name), error);
    }
    const NamedMutex::State state = mutex->state();
    if (state == NamedMutex::State::AlreadyExists) {
        mutex.reset();
    }
    return state;
}

// Whether another process holds the mutex. As on Windows, one that cannot be made at all does
// not stop the start: its error only goes to the debug output.
bool heldElsewhere(const SetupResult<NamedMutex::State>& taken) {
    if (!taken) {
        qDebug() << "isAlreadyRunning:" << taken.error().debug().c_str();
        return false;
    }
    return *taken == NamedMutex::State::AlreadyExists;
}

}  // namespace

SetupController::SetupController(QString mutexName, QObject* parent)
    : QObject(parent), mutexName(std::move(mutexName)) {}

bool SetupController::isAlreadyRunning() {
    if (heldElsewhere(takeMutex(mutexName.toStdString(), mutex))) {
        return true;
    }
    otherSetupRuns = heldElsewhere(takeMutex(velmora::setup::names::kSetupMutex, setupMutex));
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

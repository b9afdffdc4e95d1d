#include "controller.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include "batch_interpreter.hpp"
#include "common/event_tracking_report.hpp"
#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "install_folder.hpp"
#include "main_window.hpp"

namespace {

constexpr int kReportGraceMs = 3000;
constexpr int kReportPollMs = 20;

// True once the reporter has nothing queued and no batch out; hands it the next batch when it
// is idle with events queued, which it does not do on its own.
bool reportsSent() {
    auto* reporter = EventTrackingReport::instance();
    if (!reporter->isRunning() && !reporter->pendingEvents().isEmpty()) {
        reporter->report();
    }
    return !reporter->isRunning() && reporter->pendingEvents().isEmpty();
}

}  // namespace

Controller::Controller(QObject* parent)
    : SetupController(QStringLiteral("com.uninstaller.vm"), parent) {}

bool Controller::init(int& argc, char** argv) {
    startApplication(argc, argv, QString());
    installPath = readInstallPath();
    return true;
}

QString Controller::readInstallPath() const {
    return RegistrySettings(uninstallEntryPath(productName())).value(QStringLiteral("InstallPath"));
}

void Controller::run() {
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
    releaseMainWindow();
    quitAfterReports([] {});
}

void Controller::onUninstallDelay() {
    releaseMainWindow();
    quitAfterReports([this]() {
        qDebug() << "onUninstallDelay: installpath:" << installPath;
        if (const auto batchFile =
                delayDeleteBatchFor(installPath, productName(), QDir::separator())) {
            writeDelayDeleteBatch(*batchFile);
        }
    });
}

// The window is gone at once; the event loop runs on until the events reported so far are out
// (at most kReportGraceMs), so that the last step's event is not lost, then quits and `last`
// runs before the program ends.
void Controller::quitAfterReports(const std::function<void()>& last) {
    if (!hasApplication()) {
        last();
        return;
    }
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* poll = new QTimer(this);
    const QDeadlineTimer deadline(kReportGraceMs);
    connect(poll, &QTimer::timeout, this, [poll, deadline, last]() {
        if (!reportsSent() && !deadline.hasExpired()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        QCoreApplication::quit();
        last();
    });
    poll->start(kReportPollMs);
}

void Controller::writeDelayDeleteBatch(const QString& batchFile) {
    if (const auto failed = writeDelayDeleteBatchFile(batchFile)) {
        qDebug() << "onUninstallDelay: cannot write" << batchFile << failed.message().c_str();
    } else if (const auto failed = startDelayDeleteBatch(batchFile)) {
        qDebug() << "onUninstallDelay: cannot start" << batchFile << failed.message().c_str();
    }
}

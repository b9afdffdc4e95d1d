#include "controller.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>

#include "common/event_tracking_report.hpp"
#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "common/translation_manager.hpp"
#include "install_folder.hpp"
#include "main_window.hpp"
#include "platform/hidden_batch.hpp"

Controller::Controller(QObject* parent) : QObject(parent) {}

bool Controller::isAlreadyRunning() {
    mutex = velmora::platform::NamedMutex::create("com.uninstaller.vm");
    if (mutex->state() == velmora::platform::NamedMutex::State::AlreadyExists) {
        mutex.reset();
        return true;
    }
    return false;
}

bool Controller::init(int& argc, char** argv) {
    app = new QApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    auto* translator = new QTranslator;
    TranslationManager().load(translator, QString());
    QCoreApplication::installTranslator(translator);
    QApplication::setFont(TranslationManager().appFont());
    installPath = readInstallPath();
    return true;
}

QString Controller::readInstallPath() const {
    return RegistrySettings(uninstallEntryPath(tr("Velmora"))).value(QStringLiteral("InstallPath"));
}

void Controller::run() {
    if (!mainWindow) {
        mainWindow = new MainWindow;
        connect(mainWindow, &MainWindow::quitApplication, this, &Controller::onExit);
        connect(mainWindow, &MainWindow::delayDelete, this, &Controller::onUninstallDelay);
    }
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

// The batch starts only once the events are out: it ends this program a second after it starts.
void Controller::onUninstallDelay() {
    onExit();
    qDebug() << "onUninstallDelay: installpath:" << installPath;
    if (const auto batchFile = delayDeleteBatchFor(installPath, tr("Velmora"), QDir::separator())) {
        writeDelayDeleteBatch(*batchFile);
    }
}

void Controller::writeDelayDeleteBatch(const QString& batchFile) {
    if (!writeDelayDeleteBatchFile(batchFile)) {
        qDebug() << "onUninstallDelay: cannot write" << batchFile;
    } else if (!velmora::platform::open_hidden_batch(batchFile.toStdString())) {
        qDebug() << "onUninstallDelay: cannot start" << batchFile;
    }
}

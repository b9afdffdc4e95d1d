#include "main_window.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QPropertyAnimation>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "common/event_tracking_report.hpp"
#include "common/process_helpers.hpp"
#include "common/product_registration.hpp"
#include "common/resource_files.hpp"
#include "common/tips_window.hpp"
#include "common/uncompress_manager.hpp"
#include "install_over_page.hpp"
#include "install_page.hpp"
#include "install_progress.hpp"
#include "installing_page.hpp"
#include "product_registry.hpp"
#include "ui_main_window.h"

using namespace velmora::installer;

namespace {

const QString kPayloadName = QStringLiteral("app.zip");
constexpr qint64 kRequiredSpace = 0x2800000;
constexpr int kExitDelayMs = 3000;

// What each install state shows: the page and whether the close button works.
struct StatusView {
    int page;
    bool closeEnabled;
};
constexpr StatusView kStatusViews[] = {
    {0, true},   // STATUS_INSTALL_READY
    {1, false},  // STATUS_INSTALLING
    {2, true},   // STATUS_INSTALL_FINISHED
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : BorderlessWindow(parent),
      ui(new Ui::MainWindow),
      pageInstall(new InstallPage),
      pageInstalling(new InstallingPage),
      pageInstallOver(new InstallOverPage) {
    ui->setupUi(this);
    ui->stackedWidget->addWidget(pageInstall);
    ui->stackedWidget->addWidget(pageInstalling);
    ui->stackedWidget->addWidget(pageInstallOver);
    addDropShadow(this, ui->frmBoard);
    setWindowTitle(tr("Velmora Installer"));
    setTitleWidgets({ui->wgtTitle});
    init();
}

MainWindow::~MainWindow() {
    delete ui;
}

void MainWindow::init() {
    setStatus(STATUS_INSTALL_READY);
    connect(this, &MainWindow::progress, this, &MainWindow::onInstallProgress);
    connect(ui->btnClose, &QPushButton::clicked, this, &MainWindow::onBtnCloseClicked);
    connect(ui->btnMin, &QPushButton::clicked, this, &MainWindow::onBtnMinClicked);
    connect(pageInstall, &InstallPage::showMoreClicked, this, &MainWindow::onBtnShowMoreClicked);
    connect(pageInstall, &InstallPage::startSetup, this, &MainWindow::onBtnStartSetup);
    connect(pageInstallOver, &InstallOverPage::btnRunClicked, this, &MainWindow::onBtnRunClicked);
#ifdef Q_OS_WIN
    defaultInstallPath = "C:/Program Files/" + tr("Velmora") + "/";
#else
    defaultInstallPath = expandEnvironment("%ProgramW6432%") + "/" + tr("Velmora") + "/";
#endif
    pageInstall->setRequiredSpace(kRequiredSpace);
    EventTrackingReport* reporter = EventTrackingReport::instance();
    reporter->setUdid(getDeviceId());
    reporter->setAppVersion(productVersion());
    reporter->setNetwork(getNetworkType());
    reporter->uploadDeviceId();
}

void MainWindow::setStatus(Status next) {
    status = next;
    const StatusView& view = kStatusViews[next];
    ui->stackedWidget->setCurrentIndex(view.page);
    ui->btnClose->setEnabled(view.closeEnabled);
}

void MainWindow::setDynamicHeight(int height) {
    m_dynamicHeight = height;
    setFixedHeight(height);
    ui->stackedWidget->setFixedHeight(height - 20);
}

void MainWindow::onBtnShowMoreClicked(bool checked) {
    qDebug() << "onBtnShowMoreClicked";
    if (!heightAnimation) {
        heightAnimation = new QPropertyAnimation(this, "dynamicHeight");
        heightAnimation->setDuration(200);
        heightAnimation->setEasingCurve(QEasingCurve::Linear);
    }
    heightAnimation->stop();
    heightAnimation->setStartValue(height());
    heightAnimation->setEndValue(checked ? expandedHeight : collapsedHeight);
    heightAnimation->start();
}

// A prompt over the window; a prompt still open is replaced.
void MainWindow::openPrompt(const QString& text, bool showCancel) {
    closePrompt();
    tips = new TipsWindow(this);
    connect(tips, &BorderlessWindow::widgetClosed, this, &MainWindow::closePrompt,
            Qt::QueuedConnection);
    if (showCancel) {
        connect(
            tips, &QDialog::accepted, this,
            [this] {
                reportEvent("16-006", "click_close_y");
                emit exitApp();
            },
            Qt::QueuedConnection);
        connect(
            tips, &BorderlessWindow::widgetClosed, this,
            [] { reportEvent("16-007", "click_close_n"); }, Qt::QueuedConnection);
    }
    tips->setTips(text, tr("Confirm"), tr("Cancel"), showCancel);
}

void MainWindow::closePrompt() {
    if (tips) {
        tips->deleteLater();
        tips = nullptr;
    }
}

void MainWindow::onBtnStartSetup(bool licensed) {
    if (!licensed) {
        openPrompt(tr("Please read and check Terms of Service and Privacy Policy first."), false);
        return;
    }
    if (isProcessRunning(launcherFileName())) {
        killProcess(launcherFileName());
    }
    onInstallStart();
}

// The 7-Zip tools and the payload, out of the resources into folder.
bool MainWindow::copyTools(const QString& folder) {
    const QString tools[] = {sevenZipProgramName(), sevenZipLibraryName(), kPayloadName};
    for (const QString& name : tools) {
        const QString destination = folder + "/" + name;
        qDebug() << "qlocalfiles:" << destination;
        // The 7-Zip program must be runnable where it lands.
        if (!copyResourceFile(":/tool/" + name, destination, name == sevenZipProgramName())) {
            qDebug() << "copy failed";
            return false;
        }
        qDebug() << "copy succeed";
    }
    return true;
}

void MainWindow::onInstallStart() {
    qDebug() << "onInstallStart";
    const QString target = getInstallPath();
    setStatus(STATUS_INSTALLING);
    m_dynamicHeight = collapsedHeight;
    setFixedHeight(collapsedHeight);
    ui->stackedWidget->setFixedHeight(collapsedHeight - 20);
    // The window does not paint again until 7-Zip has ended: show the installing page now.
    repaint();

    QTemporaryDir temp;
    if (!copyTools(temp.path())) {
        setStatus(STATUS_INSTALL_READY);
        return;
    }
    const QString zipPath = temp.path() + "/" + kPayloadName;
    emit progress(5);
    qDebug() << "onInstallStart progress: 5";
    QDir::setCurrent(temp.path());

    ExtractOutcome outcome;
    {
        UncompressManager unzip;
        connect(&unzip, &UncompressManager::unzipProcess, this,
                [this](qlonglong done, qlonglong total) {
                    if (const auto value = installProgress(done, total)) {
                        emit progress(*value);
                    }
                });
        connect(&unzip, &UncompressManager::unzipFinished, this, [&outcome](int exitCode) {
            outcome.finished = true;
            outcome.exitCode = exitCode;
        });
        connect(&unzip, &UncompressManager::unzipError, this,
                [&outcome](int, const QString&) { outcome.error = true; });
        qDebug() << "onInstallStart zipPath:" << zipPath << ", pathText:" << target;
        unzip.startExtract(zipPath, target);
        unzip.waitExtract();
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }
    onExtractEnded(outcome);
}

// Applies what the extraction reported. Input that reached the window while it waited for
// 7-Zip is delivered first, while the installing page and its disabled close button are still
// there, so that a click made during the install cannot act on the page that follows.
void MainWindow::onExtractEnded(const ExtractOutcome& outcome) {
    QCoreApplication::processEvents();
    if (outcome.error) {
        onUnzipError(0, QString());
    }
    if (!outcome.finished) {
        if (!outcome.error) {
            qDebug() << "onInstallStart: 7-Zip could not be started";
        }
        setStatus(STATUS_INSTALL_READY);
        return;
    }
    onUnzipFinished(outcome.exitCode);
}

void MainWindow::onUnzipFinished(int exitCode) {
    if (exitCode != 0) {
        setStatus(STATUS_INSTALL_READY);
        return;
    }
    const QString launcher = getInstallPath() + "/" + launcherFileName();
    qDebug() << "launcherExepath:" << launcher;
    if (QFileInfo(launcher).isFile()) {
        qDebug() << "launcherExepath:" << launcher << " is file";
        onInstallFinished();
        return;
    }
    qDebug() << "launcherExepath:" << launcher << " is not file";
    setStatus(STATUS_INSTALL_READY);
}

void MainWindow::onUnzipError(int, const QString&) {
    setStatus(STATUS_INSTALL_READY);
}

void MainWindow::onInstallProgress(int value) {
    if (value % 20 == 0 && value >= 20 && value <= 100) {
        reportEvent("16-003", QString("install_progress_%1%").arg(value));
    }
    pageInstalling->setProgress(value);
    qDebug() << "Install Progress:" << value;
}

void MainWindow::onInstallFinished() {
    reportEvent("16-004", "download_completed_" + productVersion());
    setStatus(STATUS_INSTALL_FINISHED);
    registerProduct(getInstallPath(), getDeviceId());
}

void MainWindow::onBtnRunClicked() {
    const QString folder = getInstallPath();
    QDir::setCurrent(folder);
    const QString launcher = folder + "/" + launcherFileName();
    qDebug() << "runPath:" << launcher;
    QProcess::startDetached(launcher, {}, folder);
    hide();
    QTimer::singleShot(kExitDelayMs, this, &MainWindow::exitApp);
}

void MainWindow::onBtnCloseClicked() {
    qDebug() << "OnBtnCloseClicked, geometry2:" << ui->stackedWidget->geometry();
    reportEvent("16-005", "click_close");
    if (status == STATUS_INSTALL_FINISHED) {
        emit exitApp();
        return;
    }
    openPrompt(tr("Are you sure you want to exit the installation?"), true);
}

void MainWindow::onBtnMinClicked() {
    showMinimized();
}

QString MainWindow::getInstallPath() const {
    if (!pageInstall->installPath().isEmpty()) {
        return pageInstall->installPath();
    }
    const QString recorded = uninstallEntryValue("InstallPath");
    return recorded.isEmpty() ? defaultInstallPath : recorded;
}

QString MainWindow::getDeviceId() const {
    QString id = uninstallEntryValue("udid");
    if (id.isEmpty()) {
        id = QString::fromLatin1(QSysInfo::machineUniqueId().toHex());
    }
    qDebug() << "Create deviceId:" << id;
    return id;
}

QString MainWindow::getNetworkType() const {
    for (const QNetworkInterface& net : QNetworkInterface::allInterfaces()) {
        qDebug() << "net: " << net.flags() << ", type:" << net.type();
        if (!net.flags().testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        if (net.type() == QNetworkInterface::Ethernet) {
            return "Ethernet";
        }
        if (net.type() == QNetworkInterface::Wifi) {
            return "Wifi";
        }
    }
    return "Others";
}

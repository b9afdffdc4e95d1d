#include "main_window.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTimer>

#include "common/disk_info.hpp"
#include "common/event_tracking_report.hpp"
#include "common/process_helpers.hpp"
#include "common/product_registration.hpp"
#include "common/required_names.hpp"
#include "common/resource_files.hpp"
#include "common/tips_window.hpp"
#include "common/uncompress_manager.hpp"
#include "install_folder.hpp"
#include "install_over_page.hpp"
#include "install_page.hpp"
#include "install_path.hpp"
#include "install_progress.hpp"
#include "install_records.hpp"
#include "installing_page.hpp"
#include "platform/machine_id.hpp"
#include "ui_main_window.h"

using namespace velmora::installer;
namespace platform = velmora::platform;

namespace {

const QString kPayloadName = QStringLiteral("app.zip");
constexpr qint64 kRequiredSpace = 0x2800000;
constexpr int kExitDelayMs = 3000;

// What each install state shows: the page, whether the close button works, whether the
// custom-install toggle closes on entering it, and whether input other than moving the window
// is kept away.
struct StatusView {
    int page;
    bool closeEnabled;
    bool resetsCustomInstall;
    bool ignoresInput;
};
constexpr StatusView kStatusViews[] = {
    {0, true, true, false},   // STATUS_INSTALL_READY
    {1, false, false, true},  // STATUS_INSTALLING
    {2, true, false, false},  // STATUS_INSTALL_FINISHED
};

const char* const kEarlierKeptText =
    QT_TRANSLATE_NOOP("MainWindow", "An earlier installation in this folder was kept as it was.");

// Keeps input away from one window while it installs, except what moves it: a press on its
// title widget and the moves and releases of the drag that follows. Closing is ignored too.
class InstallInputFilter : public QObject {
public:
    InstallInputFilter(QWidget* window, QWidget* titleWidget)
        : QObject(window), window(window), titleWidget(titleWidget) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPos()) !=
                       titleWidget;
            case QEvent::Close:
                event->ignore();
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }

private:
    QWidget* window;
    QWidget* titleWidget;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : BorderlessWindow(parent),
      ui(std::make_unique<Ui::MainWindow>()),
      pageInstall(new InstallPage),
      pageInstalling(new InstallingPage),
      pageInstallOver(new InstallOverPage) {
    ui->setupUi(this);
    inputFilter = new InstallInputFilter(this, ui->wgtTitle);
    ui->stackedWidget->addWidget(pageInstall);
    ui->stackedWidget->addWidget(pageInstalling);
    ui->stackedWidget->addWidget(pageInstallOver);
    addDropShadow(this, ui->frmBoard);
    setWindowTitle(tr("Velmora Installer"));
    setTitleWidgets({ui->wgtTitle});
    setLeavesThroughWayOut(true);
    init();
}

MainWindow::~MainWindow() = default;

void MainWindow::init() {
    setStatus(STATUS_INSTALL_READY);
    connect(this, &MainWindow::progress, this, &MainWindow::onInstallProgress);
    connect(ui->btnClose, &QPushButton::clicked, this, &MainWindow::onBtnCloseClicked);
    connect(ui->btnMin, &QPushButton::clicked, this, &MainWindow::onBtnMinClicked);
    connect(this, &BorderlessWindow::leaveRequested, this, &MainWindow::onLeaveRequested);
    connect(pageInstall, &InstallPage::showMoreClicked, this, &MainWindow::onBtnShowMoreClicked);
    connect(pageInstall, &InstallPage::startSetup, this, &MainWindow::onBtnStartSetup);
    connect(pageInstallOver, &InstallOverPage::btnRunClicked, this, &MainWindow::onBtnRunClicked);
    defaultInstallPath = velmora::installer::defaultInstallPath(expandEnvironment("%ProgramW6432%"),
                                                                tr("Velmora"), QDir::separator());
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
    if (view.resetsCustomInstall) {
        pageInstall->resetCustomInstall();
    }
    if (view.ignoresInput) {
        qApp->installEventFilter(inputFilter);
    } else {
        qApp->removeEventFilter(inputFilter);
    }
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

// Folds the window without animation: the installing page has the short height.
void MainWindow::foldWindow() {
    if (heightAnimation) {
        heightAnimation->stop();
    }
    m_dynamicHeight = collapsedHeight;
    setFixedHeight(collapsedHeight);
    ui->stackedWidget->setFixedHeight(collapsedHeight - 20);
}

void MainWindow::onInstallStart() {
    qDebug() << "onInstallStart";
    const QString target = getInstallPath();
    setStatus(STATUS_INSTALLING);
    foldWindow();
    if (const Stopped stop = runInstall(target)) {
        stopInstall(*stop);
    }
}

// The install in its temporary folder, which goes with the copied tools when it returns. A
// registry that cannot be written is refused before anything else is done.
MainWindow::Stopped MainWindow::runInstall(const QString& target) {
    if (const auto writable = checkRegistrationWritable(); !writable) {
        return Stop(SetupErrorKind::RegistryNotWritable, writable.error().detail());
    }
    QTemporaryDir temp(toolsFolderTemplate());
    if (!temp.isValid()) {
        qDebug() << "onInstallStart temporary folder:" << temp.errorString();
        return SetupErrorKind::TemporaryFiles;
    }
    if (!copyTools(temp.path())) {
        return SetupErrorKind::TemporaryFiles;
    }
    const QString zipPath = temp.path() + "/" + kPayloadName;
    emit progress(5);
    qDebug() << "onInstallStart progress: 5";
    QDir::setCurrent(temp.path());
    InstallFolder folder;
    const Stopped stop = extractInto(folder, target, zipPath);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    return stop ? stop : finishInstall(folder, target);
}

// Checks the folder against the payload's listing, extracts into a staging folder inside it
// and moves the new files into place only once all of them are there; all of it through the
// descriptor of the folder that was checked.
MainWindow::Stopped MainWindow::extractInto(InstallFolder& folder, const QString& target,
                                            const QString& zipPath) {
    const ArchiveListing listing = UncompressManager::listArchive(zipPath);
    qDebug() << "onInstallStart listing:" << listing.totalSize << listing.topLevelNames;
    if (!listing.toolStarted) {
        return SetupErrorKind::ToolNotRunnable;
    }
    if (listing.topLevelNames.isEmpty()) {
        return Stop(SetupErrorKind::Extraction, "7-Zip listed nothing in the payload");
    }
    const TargetCheck check{listing.topLevelNames,
                            {launcherFileName(), uninstallerFileName()},
                            {QLatin1String(velmora::setup::names::kDelayDeleteBatchFile)},
                            uninstallEntryValueOrEmpty("InstallPath"),
                            listing.totalSize,
                            DiskInfo::freeSpace(target, true)};
    if (const auto opened = folder.open(target, check); !opened) {
        qDebug() << "onInstallStart refused:" << opened.error().debug().c_str()
                 << "free:" << check.freeBytes;
        return Stop(opened.error().kind(), opened.error().detail());
    }
    const bool kept = folder.heldEarlierInstall();
    if (const auto cleared = folder.clearLeftovers(); !cleared) {
        return Stop(cleared.error().kind(), cleared.error().detail(), kept);
    }
    auto made = StagingFolder::make(folder);
    if (!made) {
        qDebug() << "onInstallStart refused:" << target << "cannot be written";
        return SetupErrorKind::NotWritable;
    }
    StagingFolder& staging = **made;
    const ExtractOutcome outcome = extract(zipPath, target, staging.outputPath());
    if (!outcome.started()) {
        return Stop(SetupErrorKind::ToolNotRunnable, QString(), kept);
    }
    if (!outcome.succeeded()) {
        return extractionStop(outcome, target, listing.totalSize, kept);
    }
    if (!folder.stillInPlace()) {
        qDebug() << "onInstallStart:" << target << "was replaced during the extraction";
        return Stop(SetupErrorKind::Link, QString(), kept);
    }
    if (const auto moved = staging.moveIntoPlace(); !moved) {
        qDebug() << "onInstallStart: the files could not be moved into" << target;
        return Stop(SetupErrorKind::Extraction, moved.error().detail(), kept);
    }
    return std::nullopt;
}

// Why 7-Zip failed, as far as it is known: a volume that filled up has less room left than the
// part 7-Zip did not get to; otherwise 7-Zip's own words, or its exit code.
MainWindow::Stop MainWindow::extractionStop(const ExtractOutcome& outcome, const QString& target,
                                            qint64 total, bool earlierKept) {
    const qint64 free = DiskInfo::freeSpace(target, true);
    qDebug() << "onInstallStart: 7-Zip failed; free:" << free << "done:" << outcome.done;
    if (free >= 0 && free < total - outcome.done) {
        return Stop(SetupErrorKind::NotEnoughSpace, QString(), earlierKept);
    }
    const QString reason = outcome.lastError.isEmpty()
                               ? QStringLiteral("7-Zip exit code %1").arg(outcome.exitCode)
                               : outcome.lastError;
    return Stop(SetupErrorKind::Extraction, reason, earlierKept);
}

// Runs 7-Zip into outDir while the window keeps painting and moving.
MainWindow::ExtractOutcome MainWindow::extract(const QString& zipPath, const QString& target,
                                               const QString& outDir) {
    ExtractOutcome outcome;
    UncompressManager unzip;
    connect(&unzip, &UncompressManager::unzipProcess, this,
            [this, &outcome](qlonglong done, qlonglong total) {
                outcome.done = done;
                if (const auto value = installProgress(done, total)) {
                    emit progress(*value);
                }
            });
    connect(&unzip, &UncompressManager::unzipFinished, this, [&outcome](int exitCode) {
        qDebug() << "onInstallStart 7-Zip exit code:" << exitCode;
        outcome.finished = true;
        outcome.exitCode = exitCode;
    });
    connect(&unzip, &UncompressManager::unzipError, this,
            [this, &outcome](int error, const QString& msg) {
                outcome.error = true;
                const QStringList lines = msg.split('\n', Qt::SkipEmptyParts);
                if (!lines.isEmpty()) {
                    outcome.lastError = lines.last().trimmed();
                }
                onUnzipError(error, msg);
            });
    qDebug() << "onInstallStart zipPath:" << zipPath << ", pathText:" << target;
    unzip.startExtract(zipPath, outDir);
    unzip.waitExtract();
    if (!outcome.started()) {
        qDebug() << "onInstallStart: 7-Zip could not be started";
    }
    return outcome;
}

// The launcher must be in the folder, and the product registered, before the install counts;
// only then is the finish reported.
MainWindow::Stopped MainWindow::finishInstall(const InstallFolder& folder, const QString& target) {
    const QString launcher = target + "/" + launcherFileName();
    qDebug() << "launcherExepath:" << launcher;
    if (!folder.holdsFile(launcherFileName())) {
        qDebug() << "launcherExepath:" << launcher << " is not file";
        return Stop(SetupErrorKind::Extraction, launcherFileName() + " is not in the payload");
    }
    qDebug() << "launcherExepath:" << launcher << " is file";
    if (const auto registration = registerProduct(target, getDeviceId()); !registration) {
        qDebug() << "registerProduct failed:" << registration.error().debug().c_str();
        return SetupErrorKind::Registration;
    }
    reportEvent("16-004", "download_completed_" + productVersion());
    setStatus(STATUS_INSTALL_FINISHED);
    return std::nullopt;
}

// Back to the first page, with the reason in a prompt.
void MainWindow::stopInstall(const Stop& stop) {
    qDebug() << "stopInstall:" << stop.error.debug().c_str()
             << "earlier install kept:" << stop.earlierKept;
    QString prompt = stop.error.text();
    if (stop.earlierKept) {
        prompt += QLatin1Char('\n') + tr(kEarlierKeptText);
    }
    setStatus(STATUS_INSTALL_READY);
    openPrompt(prompt, false);
}

// 7-Zip's own words go to the log; the prompt gives the reason once 7-Zip has ended.
void MainWindow::onUnzipError(int, const QString& msg) {
    qDebug() << "onUnzipError:" << msg;
}

void MainWindow::onInstallProgress(int value) {
    if (value % 20 == 0 && value >= 20 && value <= 100) {
        reportEvent("16-003", QString("install_progress_%1%").arg(value));
    }
    pageInstalling->setProgress(value);
    qDebug() << "Install Progress:" << value;
}

void MainWindow::onBtnRunClicked() {
    const QString folder = getInstallPath();
    QDir::setCurrent(folder);
    const QString launcher = folder + "/" + launcherFileName();
    qDebug() << "runPath:" << launcher;
    QProcess process;
    process.setProgram(launcher);
    process.setWorkingDirectory(folder);
    if (!process.startDetached()) {
        qDebug() << "runPath: not started:" << process.errorString();
        openPrompt(tr("Velmora is installed, but the launcher could not be started."), false);
        return;
    }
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

// Escape, Alt+F4 and the system's close end the program without a prompt, wherever the close
// button may (the install keeps them away while it runs).
void MainWindow::onLeaveRequested() {
    if (kStatusViews[status].closeEnabled) {
        emit exitApp();
    }
}

void MainWindow::onBtnMinClicked() {
    showMinimized();
}

QString MainWindow::getInstallPath() const {
    if (!pageInstall->installPath().isEmpty()) {
        return pageInstall->installPath();
    }
    const QString recorded = uninstallEntryValueOrEmpty("InstallPath");
    return recorded.isEmpty() ? defaultInstallPath : recorded;
}

QString MainWindow::getDeviceId() const {
    QString id = uninstallEntryValueOrEmpty("udid");
    if (id.isEmpty()) {
        // A machine identifier that cannot be read leaves the device identifier empty.
        std::string machine;
        if (!platform::read_machine_id(platform::machine_id_file(), machine)) {
            id = QString::fromLatin1(QByteArray::fromStdString(machine).toHex());
        }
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

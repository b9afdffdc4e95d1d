#include "main_window.hpp"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTimer>

#include "common/event_tracking_report.hpp"
#include "common/product_registration.hpp"
#include "common/required_names.hpp"
#include "common/tips_window.hpp"
#include "install_over_page.hpp"
#include "install_page.hpp"
#include "install_path.hpp"
#include "install_records.hpp"
#include "installer_names.hpp"
#include "installing_page.hpp"
#include "ui_main_window.h"

using namespace velmora::installer;

namespace {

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

using State = InstallRun::State;

// The page each state of the run shows: the first page until the install really starts (the
// registry check and the question about an earlier folder come before), the installing page
// while it works, the finished page at the end.
MainWindow::Status statusOf(State state) {
    switch (state) {
        case State::Ready:
        case State::CheckingRegistry:
        case State::Confirming:
        case State::Stopped:
            return MainWindow::STATUS_INSTALL_READY;
        case State::Finished:
            return MainWindow::STATUS_INSTALL_FINISHED;
        default:
            return MainWindow::STATUS_INSTALLING;
    }
}

void report(const names::Event& event) {
    reportEvent(QLatin1String(event.id), QLatin1String(event.content));
}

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
      pageInstallOver(new InstallOverPage),
      run(new InstallRun(InstallSources::resources(), this)) {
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
    connect(run, &InstallRun::stateChanged, this, &MainWindow::onRunState);
    connect(run, &InstallRun::progress, this, &MainWindow::progress);
    connect(run, &InstallRun::unzipError, this, &MainWindow::onUnzipError);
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

TipsWindow* MainWindow::openPrompt(const QString& text, bool showCancel) {
    closePrompt();
    tips = new TipsWindow(this);
    connect(tips, &BorderlessWindow::widgetClosed, this, &MainWindow::closePrompt,
            Qt::QueuedConnection);
    tips->setTips(text, tr("Confirm"), tr("Cancel"), showCancel);
    return tips;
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
    onInstallStart();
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

// The install flow is the run's: it ends a running launcher once the user has nothing left to
// answer, then copies the tools out, extracts, moves into place and registers.
void MainWindow::onInstallStart() {
    qDebug() << "onInstallStart";
    run->start(getInstallPath());
}

void MainWindow::onRunState(InstallRun::State state) {
    const Status next = statusOf(state);
    if (next == STATUS_INSTALLING && status != STATUS_INSTALLING) {
        setStatus(STATUS_INSTALLING);
        foldWindow();
    }
    if (state == State::Confirming) {
        askAboutEarlierFolder();
    } else if (state == State::Stopped) {
        stopInstall();
    } else if (state == State::Finished) {
        onInstallFinished();
    } else if (next != STATUS_INSTALLING && next != status) {
        setStatus(next);
    }
}

// The uninstall entry names another install folder that is still there: both stay, each with
// its own uninstaller, once the user agrees; Cancel leaves everything as it was.
void MainWindow::askAboutEarlierFolder() {
    setStatus(STATUS_INSTALL_READY);
    // The prompt centres itself on the folded window, as every prompt of the install does.
    foldWindow();
    const QString text =
        tr("Velmora is already installed in:\n%1\nInstall it in this folder as well?\n%2\nThe "
           "earlier installation stays, with its own uninstall.exe.")
            .arg(QDir::toNativeSeparators(run->earlierFolder()),
                 QDir::toNativeSeparators(run->target()));
    qDebug() << "askAboutEarlierFolder:" << text;
    TipsWindow* prompt = openPrompt(text, true);
    // Confirming also closes the prompt; the run takes only the first answer.
    connect(
        prompt, &QDialog::accepted, run, [this] { run->confirm(true); }, Qt::QueuedConnection);
    connect(
        prompt, &BorderlessWindow::widgetClosed, run, [this] { run->confirm(false); },
        Qt::QueuedConnection);
}

// Back to the first page, with the reason in a prompt.
void MainWindow::stopInstall() {
    QString prompt = run->error()->text();
    if (run->earlierKept()) {
        prompt += QLatin1Char('\n') + tr(kEarlierKeptText);
    }
    setStatus(STATUS_INSTALL_READY);
    foldWindow();
    openPrompt(prompt, false);
}

// 7-Zip's own words go to the log; the prompt gives the reason once 7-Zip has ended.
void MainWindow::onUnzipError(int, const QString& msg) {
    qDebug() << "onUnzipError:" << msg;
}

void MainWindow::onInstallProgress(int value) {
    run->reportProgress(value);
    pageInstalling->setProgress(value);
    qDebug() << "Install Progress:" << value;
}

// The run has registered the product and reported the finish.
void MainWindow::onInstallFinished() {
    setStatus(STATUS_INSTALL_FINISHED);
}

void MainWindow::onBtnRunClicked() {
    const QString folder = getInstallPath();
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
    report(names::kClickClose);
    if (status == STATUS_INSTALL_FINISHED) {
        emit exitApp();
        return;
    }
    TipsWindow* prompt = openPrompt(tr("Are you sure you want to exit the installation?"), true);
    connect(
        prompt, &QDialog::accepted, this,
        [this] {
            report(names::kCloseConfirmed);
            emit exitApp();
        },
        Qt::QueuedConnection);
    connect(
        prompt, &BorderlessWindow::widgetClosed, this, [] { report(names::kCloseCancelled); },
        Qt::QueuedConnection);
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
    const QString recorded =
        uninstallEntryValueOrEmpty(QLatin1String(velmora::setup::names::kInstallPath));
    return recorded.isEmpty() ? defaultInstallPath : recorded;
}

QString MainWindow::getDeviceId() const {
    return deviceId();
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

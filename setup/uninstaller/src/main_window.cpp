#include "main_window.hpp"

#include <QDebug>
#include <QThread>
#include <algorithm>

#include "common/event_tracking_report.hpp"
#include "common/tips_window.hpp"
#include "ui_main_window.h"
#include "uninstall_job.hpp"
#include "uninstaller_names.hpp"

namespace {

namespace names = velmora::uninstaller::names;

void sendEvent(const names::Event& event) {
    reportEvent(QLatin1String(event.id), QLatin1String(event.content));
}

// What each state shows, and whether the user may leave the window in it.
struct StatusView {
    int page;
    bool userMayLeave;
};

// The most leftovers the prompt names; it counts the others.
constexpr int kLeftoversShown = 3;

// A path that may break after each separator, as a long path must to fit the prompt.
QString breakable(QString path) {
    return path.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
}

// One paragraph of the prompt's rich text, in a font size of its own, packed tight: the prompt's
// text area is of fixed size.
QString paragraph(const QString& html, int fontPx, int marginTopPx) {
    return QStringLiteral("<p style=\"font-size:%1px; margin-top:%2px; margin-bottom:0\">%3</p>")
        .arg(fontPx)
        .arg(marginTopPx)
        .arg(html);
}

constexpr StatusView kViews[] = {
    {0, true},   // STATUS_UNINSTALL_READY
    {1, false},  // STATUS_UNINSTALLING
    {2, true},   // STATUS_UNINSTALL_FINISHED
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : BorderlessWindow(parent),
      ui(std::make_unique<Ui::MainWindow>()),
      flow(UnInstallJob::programFlow()) {
    ui->setupUi(this);
    addDropShadow(this, ui->frmBoard);
    setTitleWidgets({ui->wgtTitle});
    setLeavesThroughWayOut(true);
    setStatus(STATUS_UNINSTALL_READY);

    connect(this, &MainWindow::progress, this, &MainWindow::onProgress);
    connect(ui->btnClose, &QPushButton::clicked, this, &MainWindow::onBtnCloseClicked);
    connect(ui->btnMin, &QPushButton::clicked, this, &MainWindow::onBtnMinClicked);
    connect(this, &BorderlessWindow::leaveRequested, this, &MainWindow::onLeaveRequested);
    connect(ui->pageUnInstall, &UnInstallPage::uninstall, this, &MainWindow::onBtnUnInstallClicked);
    connect(ui->pageUnInstall, &UnInstallPage::cancel, this, &MainWindow::onBtnCancelClicked);
    connect(ui->pageUnInstallOver, &UnInstallOverPage::finish, this,
            &MainWindow::onBtnUnInstallFinshedClicked);
}

MainWindow::~MainWindow() = default;

void MainWindow::setStatus(Status next) {
    status = next;
    ui->stackedWidget->setCurrentIndex(kViews[next].page);
    ui->btnClose->setEnabled(kViews[next].userMayLeave);
}

// Escape, Alt+F4 and the system's close: on the last page they leave as Complete does; while
// the removal runs they do nothing.
void MainWindow::onLeaveRequested() {
    if (kViews[status].userMayLeave) {
        leave("leave on a close request");
    }
}

// The flow's first steps run here, blocking the window as the launcher's end does: the entry,
// the folder, and the launcher's end when a folder is to go.
void MainWindow::onBtnUnInstallClicked() {
    sendEvent(names::kClickUninstall);
    flow->runUntil(RemovalFlow::Step::RemoveLinks);
    onUnInstallStart();
}

void MainWindow::onUnInstallStart() {
    qDebug() << "onUnInstallStart";
    sendEvent(names::kUninstallStart);
    setStatus(STATUS_UNINSTALLING);
    if (!workerThread && !job) {
        qDebug() << "onUnInstallStart1";
        startWorker();
    }
}

// The removal runs once on a thread of its own, which ends when the work has returned; the job
// goes with the thread's end, the thread once it has finished.
void MainWindow::startWorker() {
    auto* thread = new QThread;
    auto* worker = new UnInstallJob(flow);
    connect(thread, &QThread::started, worker, [worker]() {
        worker->DoWork();
        QThread::currentThread()->quit();
    });
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this]() {
        job = nullptr;
        workerThread->deleteLater();
        workerThread = nullptr;
    });
    connect(worker, &UnInstallJob::finished, this, &MainWindow::onRemovalFinished);
    connect(worker, &UnInstallJob::uninstallProgress, this, [this](int value) {
        qDebug() << "Percentage: " << value;
        onProgress(value);
    });
    worker->moveToThread(thread);
    workerThread = thread;
    job = worker;
    thread->start();
}

void MainWindow::onProgress(int val) {
    ui->pageUnInstalling->setProgress(val);
}

void MainWindow::onKillProcess() {}

void MainWindow::onRemovalFinished(const RemovalReport& report) {
    removal = report;
    onUnInstallFinish();
}

void MainWindow::onUnInstallFinish() {
    sendEvent(names::kUninstallFinish);
    setStatus(STATUS_UNINSTALL_FINISHED);
    if (!removal.complete()) {
        qDebug() << "onUnInstallFinish: incomplete"
                 << (removal.nothingRemoved ? "(nothing removed)" : "");
        ui->pageUnInstallOver->showIncomplete(removal.nothingRemoved);
        showLeftovers();
    }
}

// The finished page with a prompt over it that names what stayed and why.
void MainWindow::showLeftovers() {
    auto* prompt = new TipsWindow(this);
    connect(prompt, &BorderlessWindow::widgetClosed, prompt, &QObject::deleteLater);
    prompt->setTips(leftoversText(), tr("OK"), QString(), false);
}

QString MainWindow::leftoversText() const {
    QString text =
        paragraph(removal.nothingRemoved ? tr("Velmora was not removed.")
                                         : tr("Velmora could not be removed completely."),
                  20, 0);
    for (const auto& item : removal.left.mid(0, kLeftoversShown)) {
        text +=
            paragraph(QStringLiteral("<b>%1</b><br>%2")
                          .arg(breakable(item.path).toHtmlEscaped(), item.reason.toHtmlEscaped()),
                      13, 6);
    }
    const int more = removal.unlisted + std::max(0, int(removal.left.size()) - kLeftoversShown);
    if (more > 0) {
        text += paragraph(tr("and %1 more").arg(more), 13, 6);
    }
    if (removal.runAgain && !removal.nothingRemoved) {
        text += paragraph(tr("The uninstaller stays: run it again once this is resolved."), 15, 10);
    }
    return text;
}

void MainWindow::onBtnCancelClicked() {
    sendEvent(names::kClickCancel);
    emit quitApplication();
}

void MainWindow::onBtnCloseClicked() {
    sendEvent(names::kClickClose);
    leave("delete on onBtnCloseClicked");
}

void MainWindow::onBtnUnInstallFinshedClicked() {
    sendEvent(names::kClickUninstallFinish);
    leave("delete on onBtnUnInstallFinshedClicked");
}

// After a finished removal the program leaves with the self-delete, unless the removal left
// more than the running program: then the uninstaller stays, to be run again; before it, the
// program leaves plainly.
void MainWindow::leave(const char* otherwise) {
    if (status == STATUS_UNINSTALL_FINISHED && removal.runAgain) {
        qDebug() << "leave without the self-delete: the removal is incomplete";
        emit quitApplication();
    } else if (status == STATUS_UNINSTALL_FINISHED) {
        qDebug() << "delete on STATUS_UNINSTALL_FINISHED";
        emit delayDelete();
    } else {
        qDebug() << otherwise;
        emit quitApplication();
    }
}

void MainWindow::onBtnMinClicked() {
    showMinimized();
}

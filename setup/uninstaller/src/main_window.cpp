#include "main_window.hpp"

#include <QDebug>
#include <QThread>

#include "common/event_tracking_report.hpp"
#include "common/process_helpers.hpp"
#include "common/product_registration.hpp"
#include "ui_main_window.h"
#include "uninstall_job.hpp"

namespace {

// What each state shows, and whether the user may leave the window in it.
struct StatusView {
    int page;
    bool userMayLeave;
};

constexpr StatusView kViews[] = {
    {0, true},   // STATUS_UNINSTALL_READY
    {1, false},  // STATUS_UNINSTALLING
    {2, true},   // STATUS_UNINSTALL_FINISHED
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : BorderlessWindow(parent), ui(std::make_unique<Ui::MainWindow>()) {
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

void MainWindow::onLeaveRequested() {
    if (kViews[status].userMayLeave) {
        emit quitApplication();
    }
}

void MainWindow::onBtnUnInstallClicked() {
    reportEvent("17-001", "click_unistall");
    if (isProcessRunning(launcherFileName())) {
        killProcess(launcherFileName());
    }
    onUnInstallStart();
}

void MainWindow::onUnInstallStart() {
    qDebug() << "onUnInstallStart";
    reportEvent("17-003", "unistall_start");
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
    auto* worker = new UnInstallJob;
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
    if (val == 100) {
        onUnInstallFinish();
    }
}

void MainWindow::onUnInstallFinish() {
    reportEvent("17-004", "unistall_finish");
    setStatus(STATUS_UNINSTALL_FINISHED);
}

void MainWindow::onBtnCancelClicked() {
    reportEvent("17-002", "click_cancel");
    emit quitApplication();
}

void MainWindow::onBtnCloseClicked() {
    reportEvent("17-006", "click_close");
    leave("delete on onBtnCloseClicked");
}

void MainWindow::onBtnUnInstallFinshedClicked() {
    reportEvent("17-005", "click_unistall_finish");
    leave("delete on onBtnUnInstallFinshedClicked");
}

// After a finished removal the program leaves with the self-delete; before it, plainly.
void MainWindow::leave(const char* otherwise) {
    if (status == STATUS_UNINSTALL_FINISHED) {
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

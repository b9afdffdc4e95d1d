#pragma once

#include <memory>

#include "common/borderless_window.hpp"
#include "removal_report.hpp"

class QThread;
class RemovalFlow;
class UnInstallJob;

namespace Ui {
class MainWindow;
}

// The uninstaller's window: confirmation, progress and closing page. It starts the removal flow
// at the confirmation (up to the end of a running launcher) and has it finished on a thread of
// its own, shows its progress and its end, tells in a prompt what it left, reports the user's
// steps as events and ends the program through quitApplication, or through delayDelete after a
// removal that left only the running program for the self-delete.
class MainWindow : public BorderlessWindow {
    Q_OBJECT

public:
    enum Status { STATUS_UNINSTALL_READY, STATUS_UNINSTALLING, STATUS_UNINSTALL_FINISHED };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The install folder that the finished removal took, for the self-delete; empty when none.
    QString removedFolder() const { return removal.folder; }

signals:
    void quitApplication();
    void delayDelete();
    void progress(int val);

private slots:
    void onBtnCloseClicked();
    void onBtnMinClicked();
    void onProgress(int val);
    // Nothing connects to it: the window ends the launcher through the removal flow.
    void onKillProcess();
    void onUnInstallStart();
    void onUnInstallFinish();
    void onBtnCancelClicked();
    void onBtnUnInstallClicked();
    void onBtnUnInstallFinshedClicked();
    // Escape, Alt+F4 and the system's close: as Complete on the last page, nothing while the
    // removal runs.
    void onLeaveRequested();

private:
    void setStatus(Status next);
    void leave(const char* otherwise);
    void startWorker();
    void onRemovalFinished(const RemovalReport& report);
    void showLeftovers();
    QString leftoversText() const;

    std::unique_ptr<Ui::MainWindow> ui;
    Status status = STATUS_UNINSTALL_READY;
    QThread* workerThread = nullptr;
    UnInstallJob* job = nullptr;
    const std::shared_ptr<RemovalFlow> flow;
    RemovalReport removal;  // once the flow has finished
};

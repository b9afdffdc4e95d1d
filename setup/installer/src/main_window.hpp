#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "common/borderless_window.hpp"
#include "install_run.hpp"

class QPropertyAnimation;
class TipsWindow;
class InstallPage;
class InstallingPage;
class InstallOverPage;

namespace Ui {
class MainWindow;
}

// The installer's one window: the three pages, the title strip, the custom-install panel opened
// by animating the window's height, and the prompts. The install itself is an InstallRun: the
// window shows its state and forwards the user's clicks to it.
class MainWindow : public BorderlessWindow {
    Q_OBJECT
    Q_PROPERTY(int dynamicHeight READ dynamicHeight WRITE setDynamicHeight)

public:
    enum Status { STATUS_INSTALL_READY = 0, STATUS_INSTALLING = 1, STATUS_INSTALL_FINISHED = 2 };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    int dynamicHeight() const { return m_dynamicHeight; }
    void setDynamicHeight(int height);

    QString getInstallPath() const;
    QString getDeviceId() const;
    QString getNetworkType() const;

signals:
    void exitApp();
    void progress(int value);

private slots:
    void onBtnCloseClicked();
    void onBtnMinClicked();
    void onBtnShowMoreClicked(bool checked);
    void onInstallStart();
    void onInstallProgress(int value);
    void onInstallFinished();
    void onBtnRunClicked();
    void onBtnStartSetup(bool licensed);
    void onUnzipError(int error, const QString& msg);
    void onLeaveRequested();
    void onRunState(velmora::installer::InstallRun::State state);

private:
    void init();
    void setStatus(Status status);
    void foldWindow();
    // Opens a prompt over the window, in place of one still open.
    TipsWindow* openPrompt(const QString& text, bool showCancel);
    void closePrompt();
    void askAboutEarlierFolder();
    void stopInstall();

    std::unique_ptr<Ui::MainWindow> ui;
    InstallPage* pageInstall;
    InstallingPage* pageInstalling;
    InstallOverPage* pageInstallOver;
    velmora::installer::InstallRun* run;
    QPointer<TipsWindow> tips;
    Status status = STATUS_INSTALL_READY;
    int expandedHeight = 555;
    int collapsedHeight = 420;
    QPropertyAnimation* heightAnimation = nullptr;
    QObject* inputFilter = nullptr;  // keeps input other than moving away while installing
    int m_dynamicHeight = 0;
    QString defaultInstallPath;
};

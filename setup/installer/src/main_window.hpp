#pragma once

#include <QPointer>
#include <QString>

#include "common/borderless_window.hpp"

class QPropertyAnimation;
class TipsWindow;
class InstallPage;
class InstallingPage;
class InstallOverPage;

namespace Ui {
class MainWindow;
}

// The installer's one window: the three pages, the title strip, the custom-install panel opened
// by animating the window's height, and the whole install flow.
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

private:
    // What the extraction reported while the window waited for it.
    struct ExtractOutcome {
        bool finished = false;
        int exitCode = 0;
        bool error = false;
    };

    void init();
    void setStatus(Status status);
    void openPrompt(const QString& text, bool showCancel);
    void closePrompt();
    bool copyTools(const QString& folder);
    void onExtractEnded(const ExtractOutcome& outcome);
    void onUnzipFinished(int exitCode);

    Ui::MainWindow* ui;
    InstallPage* pageInstall;
    InstallingPage* pageInstalling;
    InstallOverPage* pageInstallOver;
    QPointer<TipsWindow> tips;
    Status status = STATUS_INSTALL_READY;
    int expandedHeight = 555;
    int collapsedHeight = 420;
    QPropertyAnimation* heightAnimation = nullptr;
    int m_dynamicHeight = 0;
    QString defaultInstallPath;
};

#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "common/borderless_window.hpp"

class QPropertyAnimation;
class TipsWindow;
class InstallPage;
class InstallingPage;
class InstallOverPage;

namespace Ui {
class MainWindow;
}

// Why an install stopped before it was finished; each reason has its prompt.
enum class InstallStop {
    TemporaryFiles,  // the temporary folder or the tools in it could not be made
    NotAbsolute,     // the install folder is refused before anything is written ...
    Link,
    NotEnoughSpace,
    NotWritable,
    Extraction,    // 7-Zip failed, or the files could not be moved into place
    Registration,  // a registry value or a link could not be written
};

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
    void onLeaveRequested();
    void onBtnShowMoreClicked(bool checked);
    void onInstallStart();
    void onInstallProgress(int value);
    void onBtnRunClicked();
    void onBtnStartSetup(bool licensed);
    void onUnzipError(int error, const QString& msg);

private:
    using Stopped = std::optional<InstallStop>;

    // What the extraction reported while the window waited for it.
    struct ExtractOutcome {
        bool finished = false;
        int exitCode = 0;
        bool error = false;
        bool succeeded() const { return finished && exitCode == 0 && !error; }
    };

    void init();
    void setStatus(Status status);
    void foldWindow();
    void openPrompt(const QString& text, bool showCancel);
    void closePrompt();
    bool copyTools(const QString& folder);
    Stopped runInstall(const QString& target);
    Stopped extractInto(const QString& target, const QString& zipPath);
    ExtractOutcome extract(const QString& zipPath, const QString& target, const QString& outDir);
    Stopped checkLauncher(const QString& target);
    Stopped finishInstall(const QString& target);
    void stopInstall(InstallStop stop);

    std::unique_ptr<Ui::MainWindow> ui;
    InstallPage* pageInstall;
    InstallingPage* pageInstalling;
    InstallOverPage* pageInstallOver;
    QPointer<TipsWindow> tips;
    Status status = STATUS_INSTALL_READY;
    int expandedHeight = 555;
    int collapsedHeight = 420;
    QPropertyAnimation* heightAnimation = nullptr;
    QObject* inputFilter = nullptr;  // keeps input other than moving away while installing
    int m_dynamicHeight = 0;
    QString defaultInstallPath;
};

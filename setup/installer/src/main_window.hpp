#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "common/borderless_window.hpp"
#include "common/setup_error.hpp"

class QPropertyAnimation;
class TipsWindow;
class InstallPage;
class InstallingPage;
class InstallOverPage;

namespace Ui {
class MainWindow;
}

namespace velmora::installer {
class InstallFolder;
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
    void onLeaveRequested();
    void onBtnShowMoreClicked(bool checked);
    void onInstallStart();
    void onInstallProgress(int value);
    void onBtnRunClicked();
    void onBtnStartSetup(bool licensed);
    void onUnzipError(int error, const QString& msg);

private:
    // Why an install stopped, what is known of the cause, and whether an earlier install in
    // the folder was kept as it was.
    struct Stop {
        Stop(SetupErrorKind kind, QString detail = QString(), bool earlierKept = false)
            : error(kind, std::move(detail)), earlierKept(earlierKept) {}
        SetupError error;
        bool earlierKept;
    };
    using Stopped = std::optional<Stop>;
    using InstallFolder = velmora::installer::InstallFolder;

    // What the extraction reported while the window waited for it.
    struct ExtractOutcome {
        bool finished = false;
        int exitCode = 0;
        bool error = false;
        qlonglong done = 0;  // the bytes 7-Zip last reported done
        QString lastError;   // the last line of 7-Zip's error output
        bool started() const { return finished || error; }
        bool succeeded() const { return finished && exitCode == 0 && !error; }
    };

    void init();
    void setStatus(Status status);
    void foldWindow();
    void openPrompt(const QString& text, bool showCancel);
    void closePrompt();
    bool copyTools(const QString& folder);
    Stopped runInstall(const QString& target);
    Stopped extractInto(InstallFolder& folder, const QString& target, const QString& zipPath);
    ExtractOutcome extract(const QString& zipPath, const QString& target, const QString& outDir);
    static Stop extractionStop(const ExtractOutcome& outcome, const QString& target, qint64 total,
                               bool earlierKept);
    Stopped finishInstall(const InstallFolder& folder, const QString& target);
    void stopInstall(const Stop& stop);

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

#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/tray.hpp"

namespace velmora::shell {

// A page that stays on the launcher's own origin: every navigation elsewhere is refused, and
// links that the shell may open go to the system browser instead.
class GuardedPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// Window "main": 1070 x 640, no frame, not resizable, created hidden, centred when first shown.
class MainWindow : public QWebEngineView, public MainWindowControl {
    Q_OBJECT
public:
    explicit MainWindow(QWebEngineProfile* profile);

    bool is_minimized() override { return isMinimized(); }
    void unminimize() override;
    void show() override;
    void exit_process(int code) override;

private:
    bool placed_ = false;
};

}  // namespace velmora::shell

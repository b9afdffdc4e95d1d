#include "shell/main_window.hpp"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEngineSettings>
#include <cstdio>
#include <cstdlib>

#include "profile/profile.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/bridge.hpp"

namespace velmora::shell {

namespace {

constexpr int kWidth = 1070;
constexpr int kHeight = 640;

}  // namespace

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool) {
    if (url.scheme() == kScheme && url.host() == "app") {
        return true;
    }
    // Only clicked links passing is_openable_link leave the app, opening outside it; every other
    // navigation is refused.
    if (type == NavigationTypeLinkClicked && is_openable_link(url.toString())) {
        QDesktopServices::openUrl(url);
    }
    return false;
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) {
    // Returning null refuses every request for a new window or tab.
    return nullptr;
}

MainWindow::MainWindow(QWebEngineProfile* profile) {
    setWindowTitle(kProductName);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setAcceptDrops(false);
    auto* guarded = new GuardedPage(profile, this);
    guarded->setBackgroundColor(QColor(0x10, 0x14, 0x1c));
    // The embedded page reads the news over HTTP(S); the services answer with CORS headers.
    guarded->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setPage(guarded);
}

void MainWindow::unminimize() {
    if (isMinimized()) {
        showNormal();
    }
}

void MainWindow::show() {
    if (!placed_) {
        // Centred on the primary screen only the first time, so later shows keep the current
        // position.
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    QWebEngineView::show();
}

void MainWindow::exit_process(int code) {
    // _Exit skips atexit handlers and stream flushing, so all C streams are flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace velmora::shell

/*
 * Starts the launcher's window shell and runs its event loop until the application quits. The Qt
 * application is set up first, then the single-instance guard decides whether this process goes on
 * or hands its start to a launcher already running. After that, the asset scheme handler is
 * installed on the default web profile, and the window, task runner and command bridge are built.
 * The bridge is exposed to the page over a web channel, and the tray and second-start handling are
 * wired to the same window before the front end loads.
 */
#include "shell/shell.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>

#include "build_settings.hpp"
#include "foundation/panic.hpp"
#include "profile/profile.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/bridge.hpp"
#include "shell/main_window.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"

namespace velmora::shell {

namespace {

constexpr char kBundleIdentifier[] = "com.tarnplay.ravel.jp";

// Each item goes through toStdString, so it arrives UTF-8 encoded; an empty list gives an empty
// vector.
std::vector<std::string> to_std(const QStringList& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        out.push_back(item.toStdString());
    }
    return out;
}

// The web-view runtime shipped beside the launcher, in "webView2".
void point_at_bundled_runtime(const QString& exe_dir) {
    // The folder variable is always set, but the helper path only when that file is executable, so
    // a missing helper leaves any existing QTWEBENGINEPROCESS_PATH as it was.
    qputenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", QDir(exe_dir).filePath("./webView2/").toUtf8());
    const QString helper = QDir(exe_dir).filePath("webView2/QtWebEngineProcess");
    if (QFileInfo(helper).isExecutable()) {
        qputenv("QTWEBENGINEPROCESS_PATH", helper.toUtf8());
    }
}

QMenu* build_tray_menu_widget(MainWindow& window) {
    auto* menu = new QMenu(&window);
    // An empty id marks a separator. Every other entry becomes an action whose trigger sends its
    // id to handle_tray_event as a MenuItem event; the id is captured by value because `entry` is
    // gone once the loop moves on.
    for (const auto& entry : build_tray_menu()) {
        if (entry.id.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.title));
        QObject::connect(action, &QAction::triggered, &window, [&window, id = entry.id] {
            handle_tray_event(window, {TrayEventKind::MenuItem, id});
        });
    }
    return menu;
}

// The tray icon; a left click also opens the menu, once it is clear that no double click
// follows.
void build_tray(MainWindow& window, QObject* parent) {
    auto* tray = new QSystemTrayIcon(QIcon(":/icons/tray.png"), parent);
    QMenu* menu = build_tray_menu_widget(window);
    tray->setContextMenu(menu);
    // The timer is owned by the tray and fires once, one double-click interval after it is
    // started.
    auto* left_click_menu = new QTimer(tray);
    left_click_menu->setSingleShot(true);
    left_click_menu->setInterval(QApplication::doubleClickInterval());
    QObject::connect(left_click_menu, &QTimer::timeout, menu,
                     [menu] { menu->popup(QCursor::pos()); });
    QObject::connect(tray, &QSystemTrayIcon::activated, &window,
                     [&window, left_click_menu](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 handle_tray_event(window, {TrayEventKind::LeftClick, {}});
                                 // The menu pops up only when the timer runs out. A double click
                                 // stops the timer first, so it brings the window forward without
                                 // also opening the menu.
                                 left_click_menu->start();
                                 break;
                             case QSystemTrayIcon::Context:
                                 handle_tray_event(window, {TrayEventKind::RightClick, {}});
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 left_click_menu->stop();
                                 handle_tray_event(window, {TrayEventKind::DoubleClick, {}});
                                 break;
                             default:
                                 break;
                         }
                     });
    tray->show();
}

}  // namespace

int run_shell(const App& app, int argc, char** argv) {
    register_asset_scheme();
    // Set before the QApplication exists, which Qt WebEngine requires for sharing OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(kProductName);
    QApplication::setApplicationVersion(build::kProductVersion);
    QApplication::setWindowIcon(QIcon(":/icons/window.png"));
    // Runs before the profile and window below create any web engine object, so the environment
    // variables are in place when the engine starts.
    point_at_bundled_runtime(QCoreApplication::applicationDirPath());

    SingleInstanceGuard guard(kBundleIdentifier);
    // Only the owner goes on. A start whose arguments the owner took ends here with exit code 0,
    // and the two remaining outcomes panic.
    switch (guard.claim(QCoreApplication::arguments(), QDir::currentPath())) {
        case SingleInstanceGuard::Claim::Owner:
            break;
        case SingleInstanceGuard::Claim::HandedOver:
            return 0;
        case SingleInstanceGuard::Claim::Unanswered:
            panic(
                "error while running the launcher application: the running launcher does not "
                "take the arguments of this start");
        case SingleInstanceGuard::Claim::NoSocket:
            panic(
                "error while running the launcher application: the single-instance socket "
                "cannot be created");
    }

    // The default profile is not owned here. The handler, bridge and channel are locals of this
    // function, so they stay alive until the event loop returns.
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    AssetSchemeHandler assets;
    profile->installUrlSchemeHandler(kScheme, &assets);

    MainWindow window(profile);
    TaskRunner runner;
    ShellBridge bridge(app, runner, window);
    QWebChannel channel;
    // Scripts in the page reach the bridge under the name "shell".
    channel.registerObject("shell", &bridge);
    window.page()->setWebChannel(&channel);
    build_tray(window, &qt);
    QObject::connect(&guard, &SingleInstanceGuard::secondInstance, &window,
                     [&window](const QStringList& args, const QString& cwd) {
                         // Starts reported by the guard are converted to std strings and handed
                         // on; on_second_instance logs them and brings the window forward.
                         on_second_instance(window, to_std(args), cwd.toStdString());
                     });
    window.load(QUrl(QString(kAppOrigin) + "/index.html"));
    return QApplication::exec();
}

}  // namespace velmora::shell

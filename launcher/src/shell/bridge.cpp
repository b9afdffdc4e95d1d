/*
 * Connects the page to the command dispatcher and to the main window. invoke() packs a command,
 * its parsed arguments, a BridgeWindow and a reply callback into a Call for invoke_handler;
 * replies and events may come from worker threads and are posted back to the GUI thread, where
 * they become the replied and emitted signals. The window slots act on MainWindow directly.
 */
#include "shell/bridge.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWindow>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "shell/main_window.hpp"

namespace velmora::shell {

namespace {

// Runs `fn` on the GUI thread, or drops it when the bridge is gone.
template <class Fn>
void post(const QPointer<ShellBridge>& bridge, Fn fn) {
    // Queued on the application object, the lambda runs later in the GUI thread's event loop; the
    // QPointer is checked only then, so work posted for a destroyed bridge is dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bridge, fn = std::move(fn)] {
            if (bridge) {
                fn(*bridge);
            }
        },
        Qt::QueuedConnection);
}

// The calling window as the commands see it; safe to use from any thread.
class BridgeWindow : public CallingWindow {
public:
    explicit BridgeWindow(QPointer<ShellBridge> bridge) : bridge_(std::move(bridge)) {}

    void emit_event(std::string_view event, std::string_view message) override {
        const QString name = QString::fromUtf8(event.data(), static_cast<int>(event.size()));
        // The payload is {"message": ...}; invalid UTF-8 in the message is replaced instead of
        // making dump() throw.
        const QString payload = QString::fromStdString(nlohmann::ordered_json{
            {"message", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        post(bridge_, [name, payload](ShellBridge& b) { emit b.emitted(name, payload); });
    }

    void close_splashscreen() override {
        post(bridge_, [](ShellBridge& b) { b.show_main(); });
    }

private:
    QPointer<ShellBridge> bridge_;
};

}  // namespace

bool is_openable_link(const QString& url) {
    static const QRegularExpression rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return rule.match(url).hasMatch();
}

ShellBridge::ShellBridge(const App& app, TaskRunner& runner, MainWindow& window)
    : app_(app), runner_(runner), window_(window) {}

void ShellBridge::invoke(int id, const QString& command, const QString& argsJson) {
    const QPointer<ShellBridge> self(this);
    // Arguments that are not JSON become a discarded value instead of an exception; the reply
    // callback may run on any thread and only posts the replied signal.
    Call call{command.toStdString(), nlohmann::json::parse(argsJson.toStdString(), nullptr, false),
              std::make_shared<BridgeWindow>(self), [self, id](bool ok, const std::string& value) {
                  const QString json = QString::fromStdString(value);
                  post(self, [id, ok, json](ShellBridge& b) { emit b.replied(id, ok, json); });
              }};
    invoke_handler(app_, runner_, std::move(call));
}

void ShellBridge::show_main() {
    window_.show();
}

void ShellBridge::minimize() {
    window_.showMinimized();
}
void ShellBridge::unminimize() {
    window_.unminimize();
}
void ShellBridge::hide() {
    window_.hide();
}
void ShellBridge::close() {
    window_.close();
}
bool ShellBridge::isMinimized() {
    return window_.isMinimized();
}

void ShellBridge::startDragging() {
    if (QWindow* handle = window_.windowHandle()) {
        handle->startSystemMove();
    }
}

QString ShellBridge::getName() {
    return QCoreApplication::applicationName();
}
QString ShellBridge::getVersion() {
    return QCoreApplication::applicationVersion();
}

QVariant ShellBridge::pickFolders() {
    const QString folder = QFileDialog::getExistingDirectory(&window_);
    if (folder.isEmpty()) {
        return {};
    }
    return QStringList{folder};
}

bool ShellBridge::openLink(const QString& url) {
    return is_openable_link(url) && QDesktopServices::openUrl(QUrl(url));
}

}  // namespace velmora::shell

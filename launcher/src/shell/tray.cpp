/*
 * Holds the shell's tray and second-start logic apart from Qt, acting on the main window only
 * through MainWindowControl. Tray clicks and menu items arrive as TrayEvent values, and later
 * starts arrive as argument lists. Both paths end in bring_forward or exit_process.
 */
#include "shell/tray.hpp"

#include <fmt/format.h>

#include "base/console.hpp"
#include "base/logger.hpp"
#include "profile/profile.hpp"

namespace velmora {

namespace {

// Items in double quotes with backslashes and double quotes escaped.
std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items after the first are separated by a comma and a space, and a backslash goes before
        // every backslash or double quote. For example, a and b"c become ["a", "b\"c"], and no
        // items give [].
        out += i == 0 ? "\"" : ", \"";
        for (const char c : items[i]) {
            if (c == '\\' || c == '"') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace

std::vector<TrayMenuEntry> build_tray_menu() {
    return {{"show", "Show"}, {"", ""}, {"quit", "Quit"}};
}

void bring_forward(MainWindowControl& main) {
    if (main.is_minimized()) {
        main.unminimize();
    } else {
        main.show();
    }
}

void handle_tray_event(MainWindowControl& main, const TrayEvent& event) {
    switch (event.kind) {
        // Single clicks only print a line; the left-click menu is opened by the shell's timer, not
        // here.
        case TrayEventKind::LeftClick:
            print_line("system tray received a left click");
            break;
        case TrayEventKind::RightClick:
            print_line("system tray received a right click");
            break;
        case TrayEventKind::DoubleClick:
            print_line("system tray received a double click");
            bring_forward(main);
            break;
        case TrayEventKind::MenuItem:
            // Ids other than "quit" and "show" fall through and do nothing.
            if (event.menu_id == "quit") {
                main.exit_process(0);
            } else if (event.menu_id == "show") {
                bring_forward(main);
            }
            break;
    }
}

std::string second_instance_text(const std::vector<std::string>& args, const std::string& cwd) {
    // With args a and b and cwd /x, this gives the product name, then ["a", "b"], /x.
    return fmt::format("{}, {}, {}", kProductName, quoted_list(args), cwd);
}

void on_second_instance(MainWindowControl& main, const std::vector<std::string>& args,
                        const std::string& cwd) {
    const std::string text = second_instance_text(args, cwd);
    print_line(text);
    VLOG_DEBUG("Velmora", "{}", text);
    bring_forward(main);
}

}  // namespace velmora

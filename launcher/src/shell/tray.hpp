#pragma once

#include <string>
#include <vector>

namespace velmora {

// The requests the tray and the second start make of window "main".
class MainWindowControl {
public:
    virtual ~MainWindowControl() = default;
    virtual bool is_minimized() = 0;
    virtual void unminimize() = 0;
    virtual void show() = 0;
    // Ends the process at once with this exit code.
    virtual void exit_process(int code) = 0;
};

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string title;
};

enum class TrayEventKind { LeftClick, RightClick, DoubleClick, MenuItem };

struct TrayEvent {
    TrayEventKind kind;
    std::string menu_id;  // for MenuItem
};

// "Show", a separator, "Quit".
std::vector<TrayMenuEntry> build_tray_menu();

void handle_tray_event(MainWindowControl& main, const TrayEvent& event);

// A start of the program while this one runs: log its command line and bring "main" forward.
void on_second_instance(MainWindowControl& main, const std::vector<std::string>& args,
                        const std::string& cwd);

// The text on_second_instance prints: `Velmora, ["a", "b"], /cwd`.
std::string second_instance_text(const std::vector<std::string>& args, const std::string& cwd);

// Unminimises "main" when it is minimised, else shows it.
void bring_forward(MainWindowControl& main);

}  // namespace velmora

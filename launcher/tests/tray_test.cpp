/*
 * Tests the tray wiring: the fixed three-item menu, the line printed for each tray event, the
 * action each event asks of the main window, and the text printed when a second instance is
 * launched. FakeMain stands in for the main window. It reports a fixed minimized state and appends
 * each requested action to calls, so a test can compare the whole sequence of actions as one
 * string.
 */
#include "shell/tray.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Window "main" as the tray sees it, recording what was asked of it.
class FakeMain : public MainWindowControl {
public:
    explicit FakeMain(bool minimized) : minimized_(minimized) {}
    bool is_minimized() override { return minimized_; }
    void unminimize() override { calls += "unminimize;"; }
    void show() override { calls += "show;"; }
    void exit_process(int code) override { calls += "exit " + std::to_string(code) + ";"; }

    // Actions in call order, each ended by ';'; for example, exit_process(0) appends "exit 0;".
    // The string stays empty when nothing was asked.
    std::string calls;

private:
    bool minimized_;
};

TEST(TrayMenu, ShowSeparatorQuit) {
    const auto menu = build_tray_menu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].id, "show");
    EXPECT_EQ(menu[0].title, "Show");
    // The middle entry has an empty id and no expected title, unlike the two items around it.
    EXPECT_TRUE(menu[1].id.empty());
    EXPECT_EQ(menu[2].id, "quit");
    EXPECT_EQ(menu[2].title, "Quit");
}

struct TrayCase {
    TrayEvent event;
    bool minimized;
    std::string printed;
    std::string calls;
};

// Lets gtest describe a failing parameter by its event kind number, menu id and minimized flag
// instead of dumping raw bytes.
void PrintTo(const TrayCase& c, std::ostream* os) {
    *os << static_cast<int>(c.event.kind) << ' ' << c.event.menu_id
        << (c.minimized ? " minimized" : "");
}

class TrayEvents : public ::testing::TestWithParam<TrayCase> {};

TEST_P(TrayEvents, PrintAndBringMainForward) {
    FakeMain main(GetParam().minimized);
    ::testing::internal::CaptureStdout();
    handle_tray_event(main, GetParam().event);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().printed);
    EXPECT_EQ(main.calls, GetParam().calls);
}

// In these cases a minimized window is unminimized and any other window is shown. Only double
// clicks and the show and quit items cause an action. Menu ids match case-sensitively, so "Quit"
// does nothing. Click events print a line, while menu items print nothing.
INSTANTIATE_TEST_SUITE_P(
    Events, TrayEvents,
    ::testing::Values(
        TrayCase{{TrayEventKind::LeftClick, {}}, true, "system tray received a left click\n", ""},
        TrayCase{
            {TrayEventKind::RightClick, {}}, false, "system tray received a right click\n", ""},
        TrayCase{{TrayEventKind::DoubleClick, {}},
                 false,
                 "system tray received a double click\n",
                 "show;"},
        TrayCase{{TrayEventKind::DoubleClick, {}},
                 true,
                 "system tray received a double click\n",
                 "unminimize;"},
        TrayCase{{TrayEventKind::MenuItem, "show"}, true, "", "unminimize;"},
        TrayCase{{TrayEventKind::MenuItem, "show"}, false, "", "show;"},
        TrayCase{{TrayEventKind::MenuItem, "quit"}, false, "", "exit 0;"},
        TrayCase{{TrayEventKind::MenuItem, "Quit"}, false, "", ""},
        TrayCase{{TrayEventKind::MenuItem, "other"}, false, "", ""}));

TEST(SecondInstance, PrintsTheQuotedArgumentListAndBringsMainForward) {
    EXPECT_EQ(second_instance_text({"/opt/Velmora", "a", "b"}, "/home/p"),
              R"(Velmora, ["/opt/Velmora", "a", "b"], /home/p)");
    // Backslashes and double quotes inside arguments are escaped in the bracketed list, while the
    // working folder is printed as it is.
    EXPECT_EQ(second_instance_text({R"(C:\Games\Velmora.exe)", R"(say "hi")"}, R"(C:\Games)"),
              R"(Velmora, ["C:\\Games\\Velmora.exe", "say \"hi\""], C:\Games)");
    FakeMain main(true);
    ::testing::internal::CaptureStdout();
    // Besides printing the line, the handler brings the main window forward; since the window is
    // minimized, that means unminimizing it.
    on_second_instance(main, {"/opt/Velmora"}, "/tmp");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Velmora, [\"/opt/Velmora\"], /tmp\n");
    EXPECT_EQ(main.calls, "unminimize;");
}

}  // namespace
}  // namespace velmora

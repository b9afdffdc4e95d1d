/*
 * Implements the launcher's short synchronous commands: reads of the profile, the tracker and the
 * install folders, the check for a running game, storing the install path and removing the
 * download folder. Each works on the App passed in or on folder helpers and returns at once.
 * game_setup tells the page through the window whether a game is running, using the count from
 * count_game_processes.
 */
#include "commands/short_commands.hpp"

#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "foundation/panic.hpp"
#include "platform/process_list.hpp"
#include "platform/ui_language.hpp"
#include "profile/game.hpp"
#include "util/folders.hpp"
#include "util/removal.hpp"

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora";

}  // namespace

std::string get_download_progress(const App& app) {
    return to_json(read_download_progress(app.tracker));
}

int count_game_processes() {
    // Installed, the launcher's own file is "Velmora.exe" too; it is not the game.
    const std::uint32_t self = platform::current_process_id();
    std::vector<platform::ProcessEntry> processes;
    // A failed snapshot is only logged, and the count is still taken from whatever the list holds,
    // which gives 0 when it is empty.
    if (const auto error = platform::process_snapshot(processes)) {
        VLOG_DEBUG(kTarget, "cannot list the processes: {}", error.message());
    }
    int count = 0;
    for (const auto& process : processes) {
        // Every process whose name contains the product name is logged, but only an exact match
        // with the game executable that is not this launcher is counted.
        if (process.name.find(kProductName) == std::string::npos) {
            continue;
        }
        VLOG_DEBUG(kTarget, "{}, {} {}", process.pid, process.name,
                   debug_quoted(process.exe.string()));
        if (process.name == names::kGameExecutable && process.pid != self) {
            ++count;
        }
    }
    return count;
}

void game_setup(const App&, CallingWindow& window) {
    const int count = count_game_processes();
    // A count of 0 or less sends the closed message and anything else sends the open message, both
    // under the same event.
    window.emit_event(names::kClearGameEvent,
                      count <= 0 ? names::kGameClosedMessage : names::kGameOpenMessage);
    VLOG_DEBUG(kTarget, "测试9999 {}", count);
}

Result<void> write_config_path(std::string_view content) {
    const auto file = install_path_file();
    // A path that cannot serve as the install base is refused, leaving the file as it was:
    // stored, it would stop every folder operation after it.
    VELMORA_TRY(prepare_install_base(content));
    if (const auto error = platform::write_file_atomically(file, content)) {
        return LauncherError::IOError(error);
    }
    return {};
}

ChannelInfo get_lang(const App& app) {
    const auto languages = platform::preferred_ui_languages();
    // When no UI language is reported, "en-US" is used; otherwise the first entry of the list is
    // used.
    return {app.profile.channel, languages.empty() ? "en-US" : languages.front()};
}

void remove_download_folder() {
    const auto folder = download_path();
    VLOG_DEBUG(kTarget, "remove 下载得错误文件 {}", debug_quoted(folder.string()));
    // A failed removal is only logged, so the command never reports it to the caller.
    if (const auto removed = remove_folder_in_install_base(folder); !removed) {
        VLOG_ERROR(kTarget, "remove file: {}", removed.error().display());
    }
}

bool installed(const App& app) {
    return game_exe_exists(app.profile);
}

std::string get_channel(const App& app) {
    return app.profile.channel;
}

std::filesystem::path get_game_install_directory(const App& app) {
    return game_client_dir(app.profile.name);
}

std::filesystem::path get_launcher_install_path() {
    return install_base_dir();
}

}  // namespace velmora

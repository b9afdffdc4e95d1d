#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "commands/window.hpp"

namespace velmora {

// The value of get_lang.
struct ChannelInfo {
    std::string channel;
    std::string lang;
};

// The synchronous commands. Folder failures are fatal stops (Panic) that end only the call.
std::string get_download_progress(const App& app);
void game_setup(const App& app, CallingWindow& window);
// Stores `content` as the install path when it names a folder that prepare_install_base can
// make ready; otherwise refuses it with that IOError and leaves the file as it was.
Result<void> write_config_path(std::string_view content);
ChannelInfo get_lang(const App& app);
// The command "remove_downlode": removes the download folder; a failure is logged.
void remove_download_folder();
bool installed(const App& app);
std::string get_channel(const App& app);
std::filesystem::path get_game_install_directory(const App& app);
std::filesystem::path get_launcher_install_path();

// The number of running processes other than this one whose name is exactly the game's
// "Velmora.exe".
int count_game_processes();

}  // namespace velmora

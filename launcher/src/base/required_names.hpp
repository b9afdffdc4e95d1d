#pragma once

// The names that the front end, the game, the setup programs and the files already on players'
// machines depend on. REQUIRED: change one only together with every peer that reads it. The
// commands' names are the table in commands/dispatcher.cpp.
namespace velmora::names {

// The data folder below the roaming application-data folder, and what it holds.
inline constexpr const char* kDataFolder = "elauncher";
inline constexpr const char* kInstallPathFile = ".install_path.txt";
inline constexpr const char* kLogFile = "launcher.log";

// The install base's folders, and the state file in the cache folder.
inline constexpr const char* kCacheFolder = "Caches";
inline constexpr const char* kDownloadFolder = "Download";
inline constexpr const char* kGameClientFolder = "GameClient";
inline constexpr const char* kStateFile = "launcher_state.ron";

// The game client's file (the launcher's own file bears it too) and its command-line argument.
inline constexpr const char* kGameExecutable = "Velmora.exe";
inline constexpr const char* kGameArgument = "-LAUNCHER";

// The events to the front end, and the messages of "clearGame".
inline constexpr const char* kClearGameEvent = "clearGame";
inline constexpr const char* kCloseGameEvent = "closeGame";
inline constexpr const char* kDebugWebEvent = "debugWeb";
inline constexpr const char* kGameClosedMessage = "closeGame";
inline constexpr const char* kGameOpenMessage = "openGame";

}  // namespace velmora::names

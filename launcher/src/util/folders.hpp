#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "platform/link_safe_files.hpp"

namespace velmora {

// The launcher's folders. Every call works afresh (nothing is cached), so a new install path
// takes effect at the next call. Failures are fatal stops with fixed texts (velmora::panic).

// <roaming app data>/elauncher, created with all missing parents.
std::filesystem::path data_dir();
// <data dir>/.install_path.txt, after creating the data folder.
std::filesystem::path install_path_file();
// The folder named by the install path file when it exists and can be the install base (a
// folder that holds a Caches folder, made when missing), else the executable's folder, which is
// then written back to the file. A stored folder that exists but cannot be used is logged.
std::filesystem::path install_base_dir();
// The folder that an install path text names (trimmed of white space at both ends), made ready
// to be the install base: an absolute path of a folder, made with its parents when missing,
// that holds a "Caches" folder, made when missing. IOError, naming the cause, when it cannot be.
Result<std::filesystem::path> prepare_install_base(std::string_view text);
// The data folder, created with parents only when it does not exist (start-up log folder).
std::filesystem::path log_dir();
// <install base>/Caches, created one level when it does not exist.
std::filesystem::path cache_dir();
// <install base>/Caches/Download, created one level when it does not exist.
std::filesystem::path download_dir();
// The download folder, held: its path, for the names in logs and errors, and the folder itself,
// in which every file of a download is made and opened, whatever becomes of the path meanwhile.
struct DownloadFolder {
    std::filesystem::path path;
    std::shared_ptr<const platform::LinkSafeFolder> held;
};
// The download folder as download_dir makes it, reached from the install base without following
// a link or entering another mount: a link or a mount at Caches or Download is IOError
// "<folder>: <reason>", and nothing is made through it. Other failures are download_dir's fatal
// stops.
Result<DownloadFolder> open_download_dir();
// Same as download_dir; the extraction's entry point.
std::filesystem::path ensure_download_dir();
// <install base>/GameClient/<name>, created with all missing parents on every call.
std::filesystem::path game_client_dir(std::string_view name);

// The places of the download folder and of the game client folder, nothing created but what
// install_base_dir creates; for their removal.
std::filesystem::path download_path();
std::filesystem::path game_client_path(std::string_view name);

}  // namespace velmora

#include "util/folders.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "base/text.hpp"
#include "foundation/panic.hpp"
#include "platform/app_data.hpp"
#include "platform/current_executable.hpp"

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogTarget = "Velmora::util";

// The file system reports the path, whatever its kind.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// <roaming app data>/elauncher, not yet created.
fs::path data_dir_path() {
    fs::path roaming;
    if (platform::roaming_app_data_dir(roaming)) {
        panic("Couldn't locate where to put launcher data!");
    }
    return roaming / names::kDataFolder;
}

// Creates `dir` with all missing parents; an existing folder is no error.
void create_all_or_panic(const fs::path& dir, const char* failure_text) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        panic(failure_text);
    }
}

// Creates the last level of `dir` when nothing is at that path yet.
fs::path ensure_one_level(fs::path dir, const char* failure_text) {
    if (!path_exists(dir)) {
        std::error_code ec;
        fs::create_directory(dir, ec);
        if (ec) {
            panic(failure_text);
        }
    }
    return dir;
}

// The whole file as UTF-8 text; empty when it cannot be read or is not valid UTF-8.
std::string read_utf8_or_empty(const fs::path& file) {
    auto text = read_file(file);
    if (!text || !is_valid_utf8(*text)) {
        return {};
    }
    return std::move(text).value();
}

// The path that an install path text names: the text trimmed of white space.
fs::path install_path_in(std::string_view text) {
    return path_from_utf8(trim_unicode_whitespace(text));
}

// Why the install path cannot be used, with the system's error when it gave one.
LauncherError unusable_install_path(std::string_view cause, std::error_code error = {}) {
    std::string text = fmt::format("the install path {}", cause);
    if (error) {
        text += ": " + os_error_text(error);
    }
    return LauncherError::IOError(ComponentError::plain(std::move(text)));
}

// The existing folder that an install path text names, when it can be the install base: an
// absolute path of a folder that holds a Caches folder, made here only when it is missing (a
// started launcher leaves it there), so that finding the base of a used install changes nothing.
Result<fs::path> check_install_base(std::string_view text) {
    fs::path dir = install_path_in(text);
    if (!dir.is_absolute()) {
        return unusable_install_path("is not an absolute path");
    }
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        return unusable_install_path("is not a folder", error);
    }
    if (!fs::is_directory(dir / names::kCacheFolder, error)) {
        return prepare_install_base(text);
    }
    return dir;
}

// The install base named by the install path file, when it names an existing path that can be
// used. A path that is gone is passed over quietly (a folder since removed, a drive not there);
// one that exists but cannot be used is logged.
std::optional<fs::path> stored_install_base(const fs::path& file) {
    if (!path_exists(file)) {
        return std::nullopt;
    }
    const std::string text = read_utf8_or_empty(file);
    if (text.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::exists(install_path_in(text), error) && !error) {
        return std::nullopt;
    }
    auto checked = check_install_base(text);
    if (!checked) {
        VLOG_WARN(kLogTarget, "the stored install path {} is not used: {}",
                  debug_quoted(trim_unicode_whitespace(text)), checked.error().display());
        return std::nullopt;
    }
    return std::move(checked).value();
}

// The running executable's folder, created when it were missing.
fs::path executable_dir() {
    fs::path exe;
    if (platform::current_executable_path(exe)) {
        panic("can't  found the executable file");
    }
    if (!exe.has_relative_path()) {
        panic("can't get the parent directory");
    }
    fs::path dir = exe.parent_path();
    if (!path_exists(dir)) {
        create_all_or_panic(dir, "create directory failed");
    }
    return dir;
}

}  // namespace

fs::path data_dir() {
    fs::path dir = data_dir_path();
    create_all_or_panic(dir, "failed to create data directory!");
    return dir;
}

fs::path install_path_file() {
    return data_dir() / names::kInstallPathFile;
}

fs::path install_base_dir() {
    const fs::path file = install_path_file();
    if (auto stored = stored_install_base(file)) {
        return *stored;
    }
    fs::path dir = executable_dir();
    const std::string text = to_utf8_lossy(dir.string());
    if (const auto ec = platform::write_file_atomically(file, trim_unicode_whitespace(text))) {
        panic(fmt::format("failed to write the install path file: {}",
                          ComponentError::from_os(ec).display));
    }
    return dir;
}

Result<fs::path> prepare_install_base(std::string_view text) {
    fs::path dir = install_path_in(text);
    if (!dir.is_absolute()) {
        return unusable_install_path("is not an absolute path");
    }
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        return unusable_install_path("is not a folder");
    }
    fs::create_directories(dir, error);
    if (error) {
        return unusable_install_path("cannot be made a folder", error);
    }
    fs::create_directory(dir / names::kCacheFolder, error);
    if (error) {
        return unusable_install_path("cannot hold its Caches folder", error);
    }
    return dir;
}

fs::path log_dir() {
    fs::path dir = data_dir_path();
    if (!path_exists(dir)) {
        create_all_or_panic(dir, "failed to create logger directory!");
    }
    return dir;
}

fs::path cache_dir() {
    return ensure_one_level(install_base_dir() / names::kCacheFolder,
                            "create the cache path failed");
}

fs::path download_dir() {
    return ensure_one_level(cache_dir() / names::kDownloadFolder,
                            "create the download directory failed");
}

Result<DownloadFolder> open_download_dir() {
    const fs::path base = install_base_dir();
    const fs::path caches = base / names::kCacheFolder;
    fs::path reached;
    platform::LinkSafeFolder held;
    const std::error_code failed = platform::LinkSafeFolder::open_below(
        base, fs::path(names::kCacheFolder) / names::kDownloadFolder, held, platform::Mounts::Stay,
        &reached);
    if (failed == std::errc::too_many_symbolic_link_levels ||
        failed == std::errc::cross_device_link) {
        return LauncherError::IOError(ComponentError::from_os(reached, failed));
    }
    if (failed) {
        // As cache_dir and download_dir fail: a Caches that is no folder passes for the cache
        // folder, and the download folder then cannot be made in it.
        const bool at_cache =
            reached == base || (reached == caches && failed != std::errc::not_a_directory);
        panic(at_cache ? "create the cache path failed" : "create the download directory failed");
    }
    return DownloadFolder{caches / names::kDownloadFolder,
                          std::make_shared<const platform::LinkSafeFolder>(std::move(held))};
}

fs::path ensure_download_dir() {
    return download_dir();
}

fs::path game_client_dir(std::string_view name) {
    fs::path dir = game_client_path(name);
    create_all_or_panic(dir, "create profile path failed");
    return dir;
}

fs::path download_path() {
    return install_base_dir() / names::kCacheFolder / names::kDownloadFolder;
}

fs::path game_client_path(std::string_view name) {
    return install_base_dir() / names::kGameClientFolder / path_from_utf8(name);
}

}  // namespace velmora

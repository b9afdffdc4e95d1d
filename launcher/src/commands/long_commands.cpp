/*
 * Runs the package commands: asking for the remote version, downloading a package, unpacking it
 * and removing the game client folder. Download and unpack failures are logged and also sent to
 * the page in the "debugWeb" event. decompress_install_package works on copies of the profile and
 * tracker, then records the new version through write_state_file; a failed write ends in panic.
 */
#include "commands/long_commands.hpp"

#include "async_client/downloader.hpp"
#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "commands/unpack_package.hpp"
#include "foundation/panic.hpp"
#include "profile/state.hpp"
#include "util/folders.hpp"
#include "util/removal.hpp"

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora";
constexpr const char* kUnpacked = "解压成功";
constexpr const char* kUnpackFailed = "解压出错";
constexpr const char* kSaveFailed = "on close save profile error";

// Replaces the state file with the profile's text, as one step that a failure cannot cut.
std::error_code write_state_file(const Profile& profile) {
    const auto text = save_state(profile);
    if (!text) {
        // A profile that save_state cannot turn into text gets this error code, so it takes the
        // same path as a failed write.
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    // An empty error_code on success tests false at the call site.
    return platform::write_file_atomically(cache_dir() / kStateFileName, *text);
}

}  // namespace

Result<std::optional<DownloadInfo>> request_app_version(const App& app) {
    // The fetch works on its own copy of the profile.
    const Profile profile = app.profile;
    return fetch_remote_version(profile);
}

Result<void> start_download_package(const App& app, CallingWindow& window,
                                    const PackageRequest& request) {
    auto chunks =
        download_package(app.tracker, request.url, request.length, request.hash, request.version);
    if (chunks) {
        return {};
    }
    const LauncherError& error = chunks.error();
    VLOG_DEBUG(kTarget, "download encounter some error {}", error.debug());
    window.emit_event(names::kDebugWebEvent, error.display());
    return error;
}

Result<void> decompress_install_package(const App& app, CallingWindow& window,
                                        std::string_view remote) {
    // app.profile is const; the new version goes only into this copy and the state file, so
    // app.profile keeps its old value.
    Profile working = app.profile;
    ProgressTracker tracker = app.tracker;
    tracker.reset();
    if (auto unpacked = run_unzip_blocking(working, remote, tracker); !unpacked) {
        VLOG_DEBUG(kTarget, "解压 encounter some error{}", unpacked.error().debug());
        window.emit_event(names::kDebugWebEvent, kUnpackFailed);
        return std::move(unpacked).error();
    }
    // Set only after a successful unpack, so a failed unpack never records the remote version.
    working.version = std::string(remote);
    VLOG_DEBUG(kTarget, "{}", kUnpacked);
    if (const auto error = write_state_file(working)) {
        VLOG_ERROR(kTarget, "{}: {}", kSaveFailed, ComponentError::from_os(error).display);
        window.emit_event(names::kDebugWebEvent, kSaveFailed);
        // After logging and emitting the event, a failed save becomes a fatal stop rather than an
        // error result.
        panic(kSaveFailed);
    }
    window.emit_event(names::kDebugWebEvent, kUnpacked);
    return {};
}

Result<void> remove_game_client(const App& app) {
    return remove_folder_in_install_base(game_client_path(app.profile.name));
}

}  // namespace velmora

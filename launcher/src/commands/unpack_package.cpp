/*
 * Extracts a downloaded package archive into the profile's game client folder and then deletes the
 * archive. unzip_archive checks the remote name and opens the zip in the download folder. It hands
 * the file to extract_file, which sets up a parallel extraction that reports to the progress
 * tracker. The archive is removed only when the extraction succeeds.
 */
#include "commands/unpack_package.hpp"

#include <filesystem>
#include <string>
#include <utility>

#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "unzip/parallel_reader.hpp"
#include "util/folders.hpp"
#include "util/package_name.hpp"
#include "util/removal.hpp"

namespace velmora {

namespace {

constexpr const char* kLogTarget = "Velmora::util";
// Files below this folder belong to the web view, which may hold them open while it runs.
constexpr std::string_view kKeptPrefix = "Velmora_Data/Plugins/x86_64/VuplexWebViewChromium";

Result<void> extract_file(unzip::SharedFileReader file, std::filesystem::path target,
                          ProgressTracker tracker) {
    auto job =
        unzip::open_parallel_archive(std::move(file), std::move(target), true, std::move(tracker));
    VELMORA_TRY(job);
    // Entries under the web view folder that already exist are kept instead of being overwritten.
    job->keep_existing = [](std::string_view name) { return name.starts_with(kKeptPrefix); };
    unzip::TrackerProgress progress(job->tracker);
    return unzip::extract_all(*job, progress);
}

}  // namespace

Result<void> unzip_archive(const Profile& profile, std::string_view remote,
                           ProgressTracker tracker) {
    std::filesystem::path target = game_client_dir(profile.name);
    VLOG_INFO(kLogTarget, "Unzipping to {}", (target / names::kGameExecutable).string());
    // The remote name becomes part of a file path, so a name that is_package_version rejects is
    // refused with invalid_argument before any file is opened.
    if (!is_package_version(remote)) {
        return LauncherError::IOError(
            ComponentError::from_os(std::make_error_code(std::errc::invalid_argument)));
    }
    const std::filesystem::path archive_path =
        ensure_download_dir() / (std::string(remote) + ".zip");
    auto file = unzip::SharedFileReader::open(archive_path);
    if (!file) {
        return LauncherError::IOError(file.error());
    }
    if (auto extracted =
            extract_file(std::move(file).value(), std::move(target), std::move(tracker));
        !extracted) {
        // A failed extraction returns before the removal, so the archive is kept.
        return extracted;
    }
    VLOG_DEBUG(kLogTarget, "Extracted files, deleting zip archive.");
    return remove_file_in_install_base(archive_path);
}

Result<void> run_unzip_blocking(const Profile& profile, std::string_view remote,
                                ProgressTracker tracker) {
    return unzip_archive(profile, remote, std::move(tracker));
}

}  // namespace velmora

/*
 * Resolves the install base on each call, passes the platform layer the path relative to it, and
 * turns a failure into an IOError naming the path for a file, or the first thing left behind for a
 * folder.
 */
#include "util/removal.hpp"

#include "platform/link_safe_removal.hpp"
#include "util/folders.hpp"

namespace velmora {

namespace {

namespace fs = std::filesystem;

LauncherError removal_failed(const fs::path& path, std::error_code reason) {
    return LauncherError::IOError(ComponentError::from_os(path, reason));
}

}  // namespace

Result<void> remove_file_in_install_base(const fs::path& path) {
    const fs::path base = install_base_dir();
    if (const auto failed = platform::remove_file_below(base, path.lexically_relative(base))) {
        return removal_failed(path, failed);
    }
    return {};
}

Result<void> remove_folder_in_install_base(const fs::path& path) {
    const fs::path base = install_base_dir();
    const platform::RemovalOutcome outcome =
        platform::remove_below(base, path.lexically_relative(base));
    if (!outcome.complete()) {
        // Only the first leftover is reported; any further ones go unmentioned.
        const platform::Leftover& first = outcome.left.front();
        return removal_failed(first.path, first.reason);
    }
    return {};
}

}  // namespace velmora

#include "commands/long_commands.hpp"

#include <filesystem>

#include "util/folders.hpp"

namespace velmora {

Result<std::optional<DownloadInfo>> request_app_version(const App& app) {
    const Profile profile = app.profile;
    return fetch_remote_version(profile);
}

Result<void> remove_game_client(const App& app) {
    const auto folder = game_client_dir(app.profile.name);
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        return {};
    }
    std::filesystem::remove_all(folder, error);
    if (error) {
        return LauncherError::IOError(error);
    }
    return {};
}

}  // namespace velmora

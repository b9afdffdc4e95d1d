#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "commands/window.hpp"
#include "profile/version_request.hpp"

namespace velmora {

// The package commands, each run as its own task.
Result<std::optional<DownloadInfo>> request_app_version(const App& app);

// What start_download_package is asked to fetch.
struct PackageRequest {
    std::string url;
    std::string version;
    std::uint64_t length = 0;
    std::string hash;
};

// Downloads and checks the package; a failure is logged and sent in "debugWeb" as well.
Result<void> start_download_package(const App& app, CallingWindow& window,
                                    const PackageRequest& request);

// Unpacks "<remote>.zip" into the game client folder and records `remote` as the installed
// version in the state file. A state file that cannot be written is a fatal stop.
Result<void> decompress_install_package(const App& app, CallingWindow& window,
                                        std::string_view remote);

// Removes the game client folder with all it holds, creating nothing; a link or a mount on its
// way fails the call before anything is deleted (util/removal.hpp).
Result<void> remove_game_client(const App& app);

}  // namespace velmora

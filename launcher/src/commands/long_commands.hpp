#pragma once

#include <optional>

#include "commands/app_state.hpp"
#include "commands/window.hpp"
#include "profile/version_request.hpp"
#include "result.hpp"

namespace velmora {

// The package commands, each run as its own task.
Result<std::optional<DownloadInfo>> request_app_version(const App& app);
Result<void> remove_game_client(const App& app);

}  // namespace velmora

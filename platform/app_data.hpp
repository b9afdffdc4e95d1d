#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// The current user's roaming application-data folder; none when the system has no answer.
// Linux: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::optional<std::filesystem::path> roaming_app_data_dir();

}  // namespace velmora::platform

#pragma once

#include <filesystem>
#include <system_error>

namespace velmora::platform {

// The current user's roaming application-data folder; an error when the system has no answer.
// Linux: $XDG_CONFIG_HOME when absolute, else $HOME/.config (HOME absolute too).
[[nodiscard]] std::error_code roaming_app_data_dir(std::filesystem::path& out);

}  // namespace velmora::platform

#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// Full path of the running executable; none when the system cannot give it.
std::optional<std::filesystem::path> current_executable_path();

}  // namespace velmora::platform

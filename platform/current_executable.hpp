#pragma once

#include <filesystem>
#include <system_error>

namespace velmora::platform {

// Full path of the running executable; the system's error when it cannot give it.
[[nodiscard]] std::error_code current_executable_path(std::filesystem::path& out);

}  // namespace velmora::platform

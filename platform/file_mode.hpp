#pragma once

#include <filesystem>
#include <system_error>

namespace velmora::platform {

// Lets everyone run the file and its owner write it (mode 0755 on Linux). Windows runs files by
// their name, so there it has nothing to do.
[[nodiscard]] std::error_code make_executable(const std::filesystem::path& file);

}  // namespace velmora::platform

#pragma once

#include <filesystem>

namespace velmora::platform {

// Lets everyone run the file and its owner write it (mode 0755 on Linux); false on failure.
// Windows runs files by their name, so there it has nothing to do.
bool make_executable(const std::filesystem::path& file);

}  // namespace velmora::platform

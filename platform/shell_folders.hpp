#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// The all-users Programs menu folder; none when the system has no answer.
// Linux: $VELMORA_COMMON_PROGRAMS when set (none unless it is an absolute path), else
// /usr/local/share/applications.
std::optional<std::filesystem::path> common_programs_dir();

}  // namespace velmora::platform

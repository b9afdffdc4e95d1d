#pragma once

#include <filesystem>
#include <system_error>

namespace velmora::platform {

// The all-users Programs menu folder; an error when the system has no answer.
// Linux: $VELMORA_COMMON_PROGRAMS when set (an error unless it is an absolute path), else
// /usr/local/share/applications.
[[nodiscard]] std::error_code common_programs_dir(std::filesystem::path& out);

}  // namespace velmora::platform

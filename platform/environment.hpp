#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// Replaces each "%NAME%" by the value of the environment variable NAME, as the Windows shell
// does; a name that is not set stays as written, both percent signs included. ProgramW6432 (the
// 64-bit programs folder) falls back to /opt on Linux when it is not set.
std::string expand_environment(std::string_view text);

}  // namespace velmora::platform

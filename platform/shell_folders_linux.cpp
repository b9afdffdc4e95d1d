#include <cstdlib>

#include "platform/shell_folders.hpp"

namespace velmora::platform {

std::optional<std::filesystem::path> common_programs_dir() {
    const char* value = std::getenv("VELMORA_COMMON_PROGRAMS");
    if (value == nullptr) {
        return std::filesystem::path("/usr/local/share/applications");
    }
    std::filesystem::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace velmora::platform

/*
 * Reads the /proc/self/exe link, which the kernel points at the running program's file; any read
 * error or an empty target gives none.
 */
#include <system_error>

#include "platform/executable.hpp"

namespace velmora::platform {

std::optional<std::filesystem::path> current_executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace velmora::platform

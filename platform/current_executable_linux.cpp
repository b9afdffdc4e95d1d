/*
 * Reads the /proc/self/exe link; on an error out keeps its old value and the error is returned.
 */
#include "platform/current_executable.hpp"

namespace velmora::platform {

std::error_code current_executable_path(std::filesystem::path& out) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        out = std::move(path);
    }
    return error;
}

}  // namespace velmora::platform

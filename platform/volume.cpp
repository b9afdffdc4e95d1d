/*
 * Finds the Windows drive in path text alone, touching no file system.
 */
#include "platform/volume.hpp"

namespace velmora::platform {

std::string windows_drive(std::string_view path) {
    const auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    return std::string(path.substr(0, colon + 1));
}

}  // namespace velmora::platform

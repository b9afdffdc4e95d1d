/*
 * Sets the mode to exactly 0755: replace clears every other bit set before, setuid included. A
 * failure comes back as the error code and is never thrown.
 */
#include "platform/file_mode.hpp"

namespace velmora::platform {

std::error_code make_executable(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(file,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, error);
    return error;
}

}  // namespace velmora::platform

/*
 * Gives the all-users Programs menu folder: the environment variable when set, else a fixed
 * default, refusing any relative path.
 */
#include <cstdlib>

#include "platform/shell_folders.hpp"

namespace velmora::platform {

std::error_code common_programs_dir(std::filesystem::path& out) {
    const char* value = std::getenv("VELMORA_COMMON_PROGRAMS");
    std::filesystem::path path(value == nullptr ? "/usr/local/share/applications" : value);
    if (!path.is_absolute()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // On failure `out` is left untouched; only an absolute path reaches here.
    out = std::move(path);
    return {};
}

}  // namespace velmora::platform

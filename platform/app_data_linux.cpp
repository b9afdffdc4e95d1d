/*
 * Finds the per-user config folder from the environment, where a variable that is set but relative
 * counts as unset: with XDG_CONFIG_HOME=cfg and HOME=/home/u, the result is /home/u/.config.
 */
#include <cstdlib>
#include <optional>

#include "platform/app_data.hpp"

namespace velmora::platform {

namespace {

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::error_code roaming_app_data_dir(std::filesystem::path& out) {
    if (auto config = absolute_env_path("XDG_CONFIG_HOME")) {
        out = std::move(*config);
        return {};
    }
    if (auto home = absolute_env_path("HOME")) {
        out = *home / ".config";
        return {};
    }
    // If neither variable is absolute, the result is an error and out is left unchanged.
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

}  // namespace velmora::platform

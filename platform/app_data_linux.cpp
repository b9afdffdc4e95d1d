#include <cstdlib>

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

std::optional<std::filesystem::path> roaming_app_data_dir() {
    if (auto config = absolute_env_path("XDG_CONFIG_HOME")) {
        return config;
    }
    if (auto home = absolute_env_path("HOME")) {
        return *home / ".config";
    }
    return std::nullopt;
}

}  // namespace velmora::platform

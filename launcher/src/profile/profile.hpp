#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// The launcher's built-in configuration, read from the compiled-in TOML text.
struct Config {
    std::string channel;
    std::string host;
};

// The launcher's stored state ("launcher_state.ron"); field order is the file's order.
struct Profile {
    std::string name;
    std::string channel;
    std::string server;
    std::filesystem::path directory;
    std::optional<std::string> version;
    std::string env_vars;

    bool operator==(const Profile&) const = default;
};

// The product this launcher serves: window title, profile name, game client folder name.
inline constexpr const char* kProductName = "Velmora";

}  // namespace velmora

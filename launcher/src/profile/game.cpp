/*
 * Builds what the launcher needs to start the game client from a Profile: whether its executable
 * exists, and the program, working folder, argument and environment of the launch, which are
 * logged as they are built.
 */
#include "profile/game.hpp"

#include <system_error>

#include "base/error.hpp"
#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "util/folders.hpp"

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora::profile";

// {"key": "value", ...} with the keys in the map's order, texts in their debug form.
std::string env_debug_text(const std::map<std::string, std::string>& env) {
    std::string text = "{";
    for (const auto& [name, value] : env) {
        // The text holds only "{" before the first entry, so the separator is added from the
        // second entry on.
        if (text.size() > 1) {
            text += ", ";
        }
        text += debug_quoted(name) + ": " + debug_quoted(value);
    }
    return text + "}";
}

}  // namespace

bool game_exe_exists(const Profile& profile) {
    const std::filesystem::path exe = game_client_dir(profile.name) / names::kGameExecutable;
    std::error_code ec;
    // The version is checked first, so the file system is not consulted for a profile without one;
    // with the error_code overload a failing check gives false.
    return profile.version.has_value() && std::filesystem::exists(exe, ec);
}

LaunchCommand launch_command(const Profile& profile) {
    const std::filesystem::path folder = game_client_dir(profile.name);
    LaunchCommand command{folder / names::kGameExecutable, folder, {names::kGameArgument}, {}};
    // The map starts empty, so both emplace calls insert their entries.
    command.env.emplace(kGameLogLevelVariable, "debug");
    command.env.emplace(names::kGameArgument, "true");
    VLOG_DEBUG(kTarget, "Launching {}", command.program.string());
    VLOG_DEBUG(kTarget, "CWD: {}", debug_quoted(command.working_dir.string()));
    VLOG_DEBUG(kTarget, "ENV: {}", env_debug_text(command.env));
    return command;
}

}  // namespace velmora

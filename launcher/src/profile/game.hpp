#pragma once

#include "process/process.hpp"
#include "profile/profile.hpp"

namespace velmora {

// The game client's log-level variable; the launcher asks it for "debug".
inline constexpr const char* kGameLogLevelVariable = "VELMORA_LOG";

// True when profile.version holds a value and the game client folder holds "Velmora.exe".
bool game_exe_exists(const Profile& profile);

// The start of the game client: "Velmora.exe" in game_client_dir(profile.name), run there with
// "-LAUNCHER" and two added variables. Creates the game folder and logs the three launch lines.
LaunchCommand launch_command(const Profile& profile);

}  // namespace velmora

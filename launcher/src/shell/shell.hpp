#pragma once

#include "commands/app_state.hpp"

namespace velmora::shell {

// Builds the window shell (single-instance guard, window "main" with the front end, tray,
// command bridge) and runs its event loop; returns the process exit code.
int run_shell(const App& app, int argc, char** argv);

}  // namespace velmora::shell

#pragma once

#include "commands/app_state.hpp"
#include "commands/window.hpp"

namespace velmora {

// The play_game command: starts the game client, logs every message of its watch and emits
// "closeGame" through `window` for its exit. Has no failure of its own: a failed start is
// logged as an error message and sends no event.
void play_game(const App& app, CallingWindow& window);

}  // namespace velmora

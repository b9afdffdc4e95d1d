/*
 * Starts the game client for the app's profile and logs every message its watch yields. The launch
 * command comes from the profile, and spawn_game_process starts the process. report turns each
 * message into a debug log line, and only the exit also sends the close-game event to the window.
 * A start that fails is reported as a failure message, so the window gets no event.
 */
#include "commands/play_game.hpp"

#include "base/error.hpp"
#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "process/process.hpp"
#include "profile/game.hpp"

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora";

// Logs one message of the watch; an exit also tells the page.
void report(const ProcessMessage& message, CallingWindow& window) {
    if (const auto* output = std::get_if<ProcessOutput>(&message)) {
        VLOG_DEBUG(kTarget, "the playing process message: {}", output->line);
    } else if (const auto* failure = std::get_if<ProcessFailure>(&message)) {
        VLOG_DEBUG(kTarget, "the playing process Error message: {}", failure->text);
    } else {
        const auto& exit = std::get<ProcessExit>(message);
        VLOG_DEBUG(kTarget, "the launcher playing exit code: {}", exit_status_text(exit.status));
        window.emit_event(names::kCloseGameEvent, names::kGameClosedMessage);
    }
}

}  // namespace

void play_game(const App& app, CallingWindow& window) {
    const LaunchCommand command = launch_command(app.profile);
    Result<GameWatch, std::error_code> watch = spawn_game_process(command);
    if (!watch) {
        report(ProcessFailure{os_error_text(watch.error())}, window);
        return;
    }
    // next blocks until a message arrives; the loop ends only after the final exit or failure
    // message has been reported.
    while (const std::optional<ProcessMessage> message = watch->next()) {
        report(*message, window);
    }
}

}  // namespace velmora

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "base/logger.hpp"
#include "base/required_names.hpp"
#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "foundation/panic.hpp"
#include "profile/state.hpp"
#include "shell/shell.hpp"
#include "util/folders.hpp"

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora";

void install_fatal_error_report() {
    PanicHook previous = take_panic_hook();
    set_panic_hook([previous](const PanicInfo& info) { log::fatal_error_hook(info, previous); });
    install_terminate_report();
}

void log_working_folder() {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    VLOG_DEBUG(kTarget, "the current base directory of the execution: {}",
               error ? fmt::format("Err({})", error.message())
                     : fmt::format("Ok({})", debug_quoted(cwd.string())));
}

// The launcher's start-up: logging, the fatal-error report, the stored state, then the shell.
Result<int> async_main(int argc, char** argv) {
    log::init_logger(log_dir(), names::kLogFile, log::Level::Debug, false);
    install_fatal_error_report();
    log_working_folder();
    const App app{product_checked(load_state()), ProgressTracker()};
    return shell::run_shell(app, argc, argv);
}

int run_launcher(int argc, char** argv) {
    // A write to a closed pipe or socket fails instead of ending the process, as on Windows;
    // the game client inherits this.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        auto result = async_main(argc, argv);
        if (!result) {
            std::fprintf(stderr, "Error: %s\n", result.error().debug().c_str());
            return 1;
        }
        return *result;
    } catch (const Panic&) {
        return 101;  // already reported where it was raised
    }
}

}  // namespace

}  // namespace velmora

// A fatal stop that reaches this far ends the launcher through the terminate report, which logs it.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
    return velmora::run_launcher(argc, argv);
}

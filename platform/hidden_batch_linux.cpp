/*
 * Runs one fixed kind of batch file without a Windows shell. open_hidden_batch starts this program
 * again in a session of its own, passing the batch mode flag and the file's absolute path; in that
 * process run_batch_mode reads the file, parse() maps each line to a Step through known_commands,
 * and run() carries the steps out in order. Nothing runs unless every line is known, so a refused
 * file changes nothing.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/executable.hpp"
#include "platform/file.hpp"
#include "platform/hidden_batch.hpp"
#include "platform/process_list.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view batch_mode_flag = "--run-hidden-batch";

enum class Step { EchoOff, WaitOneSecond, SetDeleteDir, EnterParent, CloseUninstallers, RemoveDir };

// Lines must equal these texts byte for byte, case and spacing included: "timeout /t 1" or a line
// with a trailing space is refused.
constexpr std::array<std::pair<std::string_view, Step>, 6> known_commands{{
    {"@echo off", Step::EchoOff},
    {"TIMEOUT /T 1", Step::WaitOneSecond},
    {"SET DEL_DIR=%~dp0", Step::SetDeleteDir},
    {"CD %~dp0..", Step::EnterParent},
    {"taskkill /IM uninstall.exe", Step::CloseUninstallers},
    {"RD /S /Q \"%DEL_DIR%\"", Step::RemoveDir},
}};

void log_line(const std::string& text) {
    std::fprintf(stderr, "batch: %s\n", text.c_str());
}

// The steps of a batch text, or none after logging the first line that is not one of the known
// commands. Lines end with a line feed; the text after the last one is a line too when not empty.
std::optional<std::vector<Step>> parse(std::string_view text) {
    std::vector<Step> steps;
    bool delete_dir_set = false;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto known =
            std::find_if(known_commands.begin(), known_commands.end(),
                         [line](const auto& command) { return command.first == line; });
        if (known == known_commands.end() ||
            (known->second == Step::RemoveDir && !delete_dir_set)) {
            log_line("refused line " + std::to_string(number) + ": " + std::string(line));
            return std::nullopt;
        }
        delete_dir_set = delete_dir_set || known->second == Step::SetDeleteDir;
        steps.push_back(known->second);
    }
    return steps;
}

// Asks every other process running "uninstall.exe" to close, as taskkill without /F does.
void close_uninstallers() {
    const auto self = static_cast<std::uint32_t>(::getpid());
    std::vector<ProcessEntry> processes;
    // The snapshot's error is dropped: closing the uninstallers is best effort, like every step of
    // run().
    static_cast<void>(process_snapshot(processes));
    for (const auto& process : processes) {
        if (process.name == "uninstall.exe" && process.pid != self) {
            ::kill(static_cast<pid_t>(process.pid), SIGTERM);
        }
    }
}

int run(const fs::path& file, const std::vector<Step>& steps) {
    // Appending "" adds a trailing separator, as %~dp0 ends in one: /opt/app/un.bat gives
    // /opt/app/, and CD then goes to /opt/app/..
    const fs::path own_dir = fs::absolute(file).parent_path() / "";
    fs::path delete_dir;
    for (const Step step : steps) {
        std::error_code ec;
        switch (step) {
            case Step::EchoOff:
                break;
            case Step::WaitOneSecond:
                std::this_thread::sleep_for(std::chrono::seconds(1));
                break;
            case Step::SetDeleteDir:
                delete_dir = own_dir;
                break;
            case Step::EnterParent:
                fs::current_path(own_dir / "..", ec);
                break;
            case Step::CloseUninstallers:
                close_uninstallers();
                break;
            case Step::RemoveDir:
                // This removes the batch file's own folder, the batch file included.
                fs::remove_all(delete_dir, ec);
                break;
        }
        // A failed step is logged and the remaining steps still run; once parsed, the exit code is
        // always 0.
        if (ec) {
            log_line("step failed: " + ec.message());
        }
    }
    return 0;
}

}  // namespace

bool open_hidden_batch(const fs::path& file) {
    fs::path program;
    if (current_executable_path(program)) {
        return false;
    }
    const std::string path = fs::absolute(file).string();
    std::vector<std::string> args{program.string(), std::string(batch_mode_flag), path};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // SETSID puts the child in a new session, apart from this program's terminal; the empty mask
    // keeps it from inheriting signals blocked here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null; standard output and error stay inherited, so log_line in the
    // child writes where this program does.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of this program stays open in the batch, its single-instance lock included.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn runs argv[0] as a path without searching PATH; a true result means only that the
    // start worked, not that the batch did.
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

std::optional<int> run_batch_mode(int argc, char** argv) {
    if (argc < 2 || argv[1] != batch_mode_flag) {
        return std::nullopt;
    }
    // Exit codes: 2 for a wrong argument count, 1 for an unreadable or refused file.
    if (argc != 3) {
        log_line("usage: " + std::string(batch_mode_flag) + " <file>");
        return 2;
    }
    const fs::path file = argv[2];
    std::string text;
    if (read_whole_file(file, text)) {
        log_line("cannot read " + file.string());
        return 1;
    }
    const auto steps = parse(text);
    return steps ? run(file, *steps) : 1;
}

}  // namespace velmora::platform

#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "platform/detached_process.hpp"

namespace velmora {

// How to start a program: the variables in `env` are added to (or replace those of) the
// launcher's own environment. The started process is never killed by the launcher.
using LaunchCommand = platform::StartRequest;

// How a process ended: its exit code, or the signal that killed it (0 when none).
using ExitStatus = platform::ExitStatus;

// "exit code: 3"; a code with the high bit set in hexadecimal: "exit code: 0xc0000005".
std::string exit_code_text(std::uint32_t code);
// exit_code_text of the code, or "signal: 9 (SIGKILL)" for a process killed by a signal.
std::string exit_status_text(const ExitStatus& status);

// One line of the game's standard output or standard error, without its line end.
struct ProcessOutput {
    std::string line;
};
// The game process has ended.
struct ProcessExit {
    ExitStatus status;
};
// Starting, reading a pipe or waiting failed.
struct ProcessFailure {
    std::string text;
};
using ProcessMessage = std::variant<ProcessOutput, ProcessExit, ProcessFailure>;

// Reads one pipe of the game in 8 KiB pieces and cuts it into lines.
class PipeLineReader {
public:
    explicit PipeLineReader(platform::PipeEnd pipe) : pipe_(std::move(pipe)) {}

    platform::PipeEnd& pipe() { return pipe_; }
    bool open() const { return pipe_.is_open(); }
    // One read: appends every completed line (and at the pipe's end the last, unterminated
    // one) to `out`, or a failure when the read fails. Closes the pipe at its end, or after
    // eight failed reads in a row.
    void read_once(std::deque<ProcessMessage>& out);
    void close();

private:
    void emit(std::string_view line, std::deque<ProcessMessage>& out) const;

    platform::PipeEnd pipe_;
    std::string pending_;
    int failures_in_row_ = 0;
};

// The ordered messages of one started game: its output lines while it runs (both pipes are read
// as data arrives), then after both pipes have ended exactly one Exit or Failure from the wait
// for the process. Dropping the watch closes the pipes; the process runs on.
class GameWatch {
public:
    GameWatch(platform::ProcessId pid, platform::PipeEnd stdout_pipe, platform::PipeEnd stderr_pipe,
              std::future<Result<ExitStatus, std::string>> exit);

    platform::ProcessId pid() const { return pid_; }
    // The next message, waiting for one; none once the stream has ended.
    std::optional<ProcessMessage> next();

private:
    void read_pipes();
    ProcessMessage final_message();

    platform::ProcessId pid_;
    PipeLineReader stdout_;
    PipeLineReader stderr_;
    std::future<Result<ExitStatus, std::string>> exit_;
    std::deque<ProcessMessage> queued_;
    bool ended_ = false;
};

// Starts `command` in a session of its own with its standard output and standard error on
// pipes (standard input inherited, no other descriptor passed on) and starts the task that waits
// for its end. Fails with the system's error of the start.
Result<GameWatch, std::error_code> spawn_game_process(const LaunchCommand& command);

}  // namespace velmora

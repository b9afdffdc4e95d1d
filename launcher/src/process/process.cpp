#include "process/process.hpp"

#include <fmt/format.h>

#include <thread>
#include <utility>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velmora {

namespace {

constexpr std::size_t kReadBufferSize = 8 * 1024;
constexpr int kFailuresBeforeGivingUp = 8;

// The body of the wait task: the process's end, or the system's error of the wait.
Result<ExitStatus, std::string> wait_child_exit(platform::ProcessId pid) {
    ExitStatus status;
    if (const auto error = platform::wait_for_exit(pid, status)) {
        return os_error_text(error);
    }
    return status;
}

// Starts the wait task, which owns the process from now on. When the task cannot be started,
// its promise is dropped and the watch reports the broken task as its final failure.
std::future<Result<ExitStatus, std::string>> start_wait_task(platform::ProcessId pid) {
    std::promise<Result<ExitStatus, std::string>> promise;
    auto future = promise.get_future();
    try {
        std::thread([pid, promise = std::move(promise)]() mutable {
            promise.set_value(wait_child_exit(pid));
        }).detach();
    } catch (const std::system_error&) {
    }
    return future;
}

}  // namespace

std::string exit_code_text(std::uint32_t code) {
    if ((code & 0x80000000u) != 0) {
        return fmt::format("exit code: {:#x}", code);
    }
    return fmt::format("exit code: {}", code);
}

std::string exit_status_text(const ExitStatus& status) {
    if (status.signal != 0) {
        const std::string name = platform::signal_name(status.signal);
        return fmt::format("signal: {} (SIG{})", status.signal, name.empty() ? "?" : name);
    }
    return exit_code_text(status.code);
}

void PipeLineReader::close() {
    pipe_.close();
}

void PipeLineReader::read_once(std::deque<ProcessMessage>& out) {
    char buffer[kReadBufferSize];
    std::size_t count = 0;
    bool interrupted = false;
    if (const auto error = pipe_.read(buffer, count, interrupted)) {
        // Reported, and the next read goes on with the pipe; only a pipe that fails every read
        // is given up, so that it cannot hold the watch forever.
        out.push_back(ProcessFailure{os_error_text(error)});
        if (++failures_in_row_ == kFailuresBeforeGivingUp) {
            close();
        }
        return;
    }
    if (interrupted) {
        return;
    }
    failures_in_row_ = 0;
    if (count == 0) {
        if (!pending_.empty()) {
            emit(pending_, out);
            pending_.clear();
        }
        close();
        return;
    }
    const std::size_t searched = pending_.size();
    pending_.append(buffer, count);
    std::size_t begin = 0;
    for (std::size_t end = pending_.find('\n', searched); end != std::string::npos;
         end = pending_.find('\n', begin)) {
        emit(std::string_view(pending_).substr(begin, end - begin), out);
        begin = end + 1;
    }
    pending_.erase(0, begin);
}

void PipeLineReader::emit(std::string_view line, std::deque<ProcessMessage>& out) const {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!is_valid_utf8(line)) {
        out.push_back(ProcessFailure{"stream did not contain valid UTF-8"});
        return;
    }
    out.push_back(ProcessOutput{std::string(line)});
}

GameWatch::GameWatch(platform::ProcessId pid, platform::PipeEnd stdout_pipe,
                     platform::PipeEnd stderr_pipe,
                     std::future<Result<ExitStatus, std::string>> exit)
    : pid_(pid),
      stdout_(std::move(stdout_pipe)),
      stderr_(std::move(stderr_pipe)),
      exit_(std::move(exit)) {}

std::optional<ProcessMessage> GameWatch::next() {
    while (queued_.empty()) {
        if (stdout_.open() || stderr_.open()) {
            read_pipes();
        } else if (ended_) {
            return std::nullopt;
        } else {
            ended_ = true;
            return final_message();
        }
    }
    ProcessMessage message = std::move(queued_.front());
    queued_.pop_front();
    return message;
}

// Waits until a pipe has data or has ended and reads each such pipe once, standard output
// first, so that neither pipe can fill up while the other is waited on.
void GameWatch::read_pipes() {
    bool stdout_ready = false;
    bool stderr_ready = false;
    if (const auto error =
            platform::wait_readable(stdout_.pipe(), stderr_.pipe(), stdout_ready, stderr_ready)) {
        queued_.push_back(ProcessFailure{os_error_text(error)});
        stdout_.close();
        stderr_.close();
        return;
    }
    if (stdout_ready) {
        stdout_.read_once(queued_);
    }
    if (stderr_ready) {
        stderr_.read_once(queued_);
    }
}

ProcessMessage GameWatch::final_message() {
    try {
        Result<ExitStatus, std::string> exit = exit_.get();
        if (!exit) {
            return ProcessFailure{exit.error()};
        }
        return ProcessExit{*exit};
    } catch (const std::future_error& e) {
        return ProcessFailure{e.what()};
    }
}

Result<GameWatch, std::error_code> spawn_game_process(const LaunchCommand& command) {
    platform::DetachedProcess started;
    if (const auto error = platform::start_detached(command, started)) {
        return error;
    }
    return GameWatch(started.id, std::move(started.output), std::move(started.errors),
                     start_wait_task(started.id));
}

}  // namespace velmora

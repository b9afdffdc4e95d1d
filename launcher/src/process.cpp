/*
 * Starts the game client as a detached child and turns its run into an ordered stream of messages.
 * spawn_game_process opens two close-on-exec pipes and posix_spawns the program in its own
 * session, with standard output and error on those pipes. A detached thread then waits for the
 * exit and hands the result back through a promise. GameWatch polls both pipes while
 * PipeLineReader cuts them into UTF-8 lines, and after both pipes close the watch yields one final
 * exit or failure message. play_game logs that stream and tells the window when the game has
 * exited.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "logger.hpp"
#include "util/folders.hpp"
#include "util/text.hpp"

extern char** environ;

namespace velmora {

namespace {

constexpr const char* kTarget = "Velmora";
constexpr const char* kProfileTarget = "Velmora::profile";
constexpr std::size_t kReadBufferSize = 8 * 1024;
// This is the number of consecutive failed reads after which a pipe is closed; any successful read
// resets the count.
constexpr int kFailuresBeforeGivingUp = 8;

std::error_code last_os_error() {
    return {errno, std::system_category()};
}

std::string os_error_text(std::error_code code) {
    return ComponentError::from_os(code).display;
}

// {"key": "value", ...} with the keys in the map's order, texts in their debug form.
std::string env_debug_text(const std::map<std::string, std::string>& env) {
    std::string text = "{";
    for (const auto& [name, value] : env) {
        // Only an entry after the first gets a separator, because the text holds more than "{"
        // once one entry has been written; for example {"A": "1", "B": "2"}.
        if (text.size() > 1) {
            text += ", ";
        }
        text += debug_quoted(name) + ": " + debug_quoted(value);
    }
    return text + "}";
}

// The inherited environment with the command's variables in place of any of the same name.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name is everything before the first '='. For example, with PATH=/bin and X=1
        // inherited and X=2 added, the result is PATH=/bin then X=2, with the added variables
        // last.
        if (!added.count(std::string(text.substr(0, text.find('='))))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : added) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers point into `texts`, which must stay alive and unchanged while they are used; the
// trailing null ends the array as posix_spawn requires.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Both ends of an anonymous pipe, closed on exec so that no other child inherits them.
struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    // Only ends that are still owned are closed; a released end holds -1 and is skipped.
    ~Pipe() {
        for (int fd : {read, write}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    std::error_code open() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of any started program; the child gets only the
        // dup2 copies, whose targets are not close-on-exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return last_os_error();
        }
        read = fds[0];
        write = fds[1];
        return {};
    }
    int release_read() { return std::exchange(read, -1); }
};

// The spawn settings of a detached game: its own session (no console or terminal signals of
// ours reach it), no blocked signals, standard output and error on the pipes, no descriptor
// of the launcher beyond the standard three.
class SpawnSetup {
public:
    SpawnSetup(const LaunchCommand& command, const Pipe& out, const Pipe& err) {
        posix_spawnattr_init(&attr_);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        sigset_t none;
        sigemptyset(&none);
        // The child starts with an empty signal mask, whatever the spawning thread has blocked.
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addchdir_np(&actions_, command.working_dir.c_str());
        // The dup2 actions run in the child before the close, so the pipe ends land on 1 and 2,
        // and then every descriptor from 3 up, the originals included, is closed.
        posix_spawn_file_actions_adddup2(&actions_, out.write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, err.write, STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

Result<pid_t, std::error_code> start_process(const LaunchCommand& command, const Pipe& out,
                                             const Pipe& err) {
    std::vector<std::string> argv_texts{command.program.string()};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = child_environment(command.env);
    std::vector<char*> argv = c_strings(argv_texts);
    std::vector<char*> envp = c_strings(env_texts);

    const SpawnSetup setup(command, out, err);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so that number becomes the
    // error code.
    const int rc = ::posix_spawn(&pid, command.program.c_str(), setup.actions(), setup.attr(),
                                 argv.data(), envp.data());
    if (rc != 0) {
        return std::error_code(rc, std::system_category());
    }
    return pid;
}

// The body of the wait task: the process's end, or the system's error of the wait.
Result<ExitStatus, std::string> wait_child_exit(pid_t pid) {
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure becomes the error text.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return os_error_text(last_os_error());
        }
    }
    if (WIFSIGNALED(status)) {
        // A killed process reports code 0 and the signal number; a normal end reports its exit
        // status and signal 0.
        return ExitStatus{0, WTERMSIG(status)};
    }
    return ExitStatus{static_cast<std::uint32_t>(WEXITSTATUS(status)), 0};
}

// Starts the wait task, which owns the process from now on. When the task cannot be started,
// its promise is dropped and the watch reports the broken task as its final failure.
std::future<Result<ExitStatus, std::string>> start_wait_task(pid_t pid) {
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

// Logs one message of the watch; an exit also tells the page.
void report(const ProcessMessage& message, CallingWindow& window) {
    if (const auto* output = std::get_if<ProcessOutput>(&message)) {
        VLOG_DEBUG(kTarget, "the playing process message: {}", output->line);
    } else if (const auto* failure = std::get_if<ProcessFailure>(&message)) {
        VLOG_DEBUG(kTarget, "the playing process Error message: {}", failure->text);
    } else {
        const auto& exit = std::get<ProcessExit>(message);
        VLOG_DEBUG(kTarget, "the launcher playing exit code: {}", exit_status_text(exit.status));
        window.emit_event("closeGame", "closeGame");
    }
}

}  // namespace

LaunchCommand launch_command(const Profile& profile) {
    const std::filesystem::path folder = game_client_dir(profile.name);
    // Runs the client executable from its own folder with the single argument -LAUNCHER.
    LaunchCommand command{folder / "Velmora.exe", folder, {"-LAUNCHER"}, {}};
    // child_environment adds these entries over any inherited variable of the same name.
    command.env.emplace(kGameLogLevelVariable, "debug");
    command.env.emplace("-LAUNCHER", "true");
    VLOG_DEBUG(kProfileTarget, "Launching {}", command.program.string());
    VLOG_DEBUG(kProfileTarget, "CWD: {}", debug_quoted(command.working_dir.string()));
    VLOG_DEBUG(kProfileTarget, "ENV: {}", env_debug_text(command.env));
    return command;
}

std::string exit_code_text(std::uint32_t code) {
    // A code with the high bit set is printed in hexadecimal: 0xC0000005 gives "exit code:
    // 0xc0000005", while 3 gives "exit code: 3".
    if ((code & 0x80000000u) != 0) {
        return fmt::format("exit code: {:#x}", code);
    }
    return fmt::format("exit code: {}", code);
}

std::string exit_status_text(const ExitStatus& status) {
    if (status.signal != 0) {
        // sigabbrev_np gives the name without its prefix, so 9 gives "signal: 9 (SIGKILL)"; an
        // unknown number shows "?".
        const char* name = ::sigabbrev_np(status.signal);
        return fmt::format("signal: {} (SIG{})", status.signal, name != nullptr ? name : "?");
    }
    return exit_code_text(status.code);
}

PipeLineReader::PipeLineReader(PipeLineReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pending_(std::move(other.pending_)),
      failures_in_row_(other.failures_in_row_) {}

PipeLineReader::~PipeLineReader() {
    close();
}

void PipeLineReader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void PipeLineReader::read_once(std::deque<ProcessMessage>& out) {
    char buffer[kReadBufferSize];
    const ssize_t count = ::read(fd_, buffer, sizeof buffer);
    // An interrupted read changes nothing and does not count as a failure.
    if (count < 0 && errno == EINTR) {
        return;
    }
    if (count < 0) {
        // Reported, and the next read goes on with the pipe; only a pipe that fails every read
        // is given up, so that it cannot hold the watch forever.
        out.push_back(ProcessFailure{os_error_text(last_os_error())});
        if (++failures_in_row_ == kFailuresBeforeGivingUp) {
            close();
        }
        return;
    }
    failures_in_row_ = 0;
    // A read of 0 bytes is the pipe's end, and a last line without a newline is still emitted
    // before the pipe is closed.
    if (count == 0) {
        if (!pending_.empty()) {
            emit(pending_, out);
            pending_.clear();
        }
        close();
        return;
    }
    // pending_ keeps no newline from earlier reads, so the search starts at the new bytes. For
    // example, pending "ab" plus a read of "c\nde\n" emits "abc" and "de" and leaves pending_
    // empty.
    const std::size_t searched = pending_.size();
    pending_.append(buffer, static_cast<std::size_t>(count));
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
    // A line that is not valid UTF-8 is replaced by a failure message, and its text is dropped.
    if (!is_valid_utf8(line)) {
        out.push_back(ProcessFailure{"stream did not contain valid UTF-8"});
        return;
    }
    out.push_back(ProcessOutput{std::string(line)});
}

GameWatch::GameWatch(pid_t pid, int stdout_fd, int stderr_fd,
                     std::future<Result<ExitStatus, std::string>> exit)
    : pid_(pid), stdout_(stdout_fd), stderr_(stderr_fd), exit_(std::move(exit)) {}

std::optional<ProcessMessage> GameWatch::next() {
    while (queued_.empty()) {
        // Queued messages come first. The final message comes only after both pipes have closed,
        // and ended_ makes it the last one before nullopt.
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
    PipeLineReader* readers[] = {&stdout_, &stderr_};
    pollfd fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = {readers[i]->fd(), POLLIN, 0};  // a negative descriptor is skipped
    }
    // The poll has no timeout. After an interruption it simply returns and next polls again, while
    // any other error closes both pipes so that next moves on to the final message.
    if (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) {
            queued_.push_back(ProcessFailure{os_error_text(last_os_error())});
            stdout_.close();
            stderr_.close();
        }
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // A nonzero revents also covers a hang-up or an error, and the read then sees the pipe's
        // end or the failure.
        if (readers[i]->open() && fds[i].revents != 0) {
            readers[i]->read_once(queued_);
        }
    }
}

ProcessMessage GameWatch::final_message() {
    try {
        // This blocks until the wait task has set its value; a dropped promise makes get throw
        // future_error.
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
    Pipe out;
    Pipe err;
    for (Pipe* pipe : {&out, &err}) {
        if (const std::error_code ec = pipe->open()) {
            return ec;
        }
    }
    const Result<pid_t, std::error_code> pid = start_process(command, out, err);
    if (!pid) {
        return pid.error();
    }
    // The write ends stay in out and err and are closed on return, so each read sees the pipe's
    // end once the child's copies close.
    return GameWatch(*pid, out.release_read(), err.release_read(), start_wait_task(*pid));
}

void play_game(const App& app, CallingWindow& window) {
    const LaunchCommand command = launch_command(app.profile);
    Result<GameWatch, std::error_code> watch = spawn_game_process(command);
    if (!watch) {
        report(ProcessFailure{os_error_text(watch.error())}, window);
        return;
    }
    // next blocks for each message, and the loop ends only after the exit or failure has been
    // reported.
    while (const std::optional<ProcessMessage> message = watch->next()) {
        report(*message, window);
    }
}

}  // namespace velmora

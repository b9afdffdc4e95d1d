#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/descriptor_linux.hpp"
#include "platform/detached_process.hpp"

extern char** environ;

namespace velmora::platform {

namespace {

using descriptor::last_error;

// The inherited environment with the request's variables in place of any of the same name.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!added.count(std::string(text.substr(0, text.find('='))))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : added) {
        entries.push_back(name);
        entries.back().append("=").append(value);
    }
    return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Both ends of an anonymous pipe, closed on exec so that no other child inherits them.
struct Pipe {
    OwnedDescriptor read;
    OwnedDescriptor write;

    std::error_code open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return last_error();
        }
        read = OwnedDescriptor(fds[0]);
        write = OwnedDescriptor(fds[1]);
        return {};
    }
    PipeEnd release_read() { return PipeEnd(read.release()); }
};

// The spawn settings of a detached program: its own session (no console or terminal signals
// of ours reach it), no blocked signals, the request's working folder, no descriptor of ours
// beyond the standard three; what the standard three are is added by the caller.
class SpawnSetup {
public:
    explicit SpawnSetup(const StartRequest& request) {
        posix_spawnattr_init(&attr_);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawn_file_actions_init(&actions_);
        if (!request.working_dir.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions_, request.working_dir.c_str());
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }

    void input_from_nothing() {
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    void output_to(const Pipe& out, const Pipe& err) {
        posix_spawn_file_actions_adddup2(&actions_, out.write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, err.write.get(), STDERR_FILENO);
    }

    // Starts the request's program with its arguments and environment. The inherited
    // descriptor is placed after the standard three have been set, and our other descriptors
    // are closed last; a descriptor placed onto its own number loses only its close-on-exec.
    std::error_code spawn(const StartRequest& request, std::optional<NativeHandle> inherited,
                          pid_t& pid) {
        int first_closed = STDERR_FILENO + 1;
        if (inherited) {
            posix_spawn_file_actions_adddup2(&actions_, *inherited, inherited_handle());
            first_closed = inherited_handle() + 1;
        }
        posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed);
        std::vector<std::string> argv_texts{request.program.string()};
        argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
        std::vector<std::string> env_texts = child_environment(request.env);
        std::vector<char*> argv = c_strings(argv_texts);
        std::vector<char*> envp = c_strings(env_texts);
        const int rc = ::posix_spawn(&pid, request.program.c_str(), &actions_, &attr_, argv.data(),
                                     envp.data());
        return rc == 0 ? std::error_code() : std::error_code(rc, std::system_category());
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

}  // namespace

NativeHandle inherited_handle() {
    return STDERR_FILENO + 1;
}

void PipeEnd::close() {
    // Only the reading end: nothing written is lost, so a failure has nothing to tell.
    handle_ = OwnedDescriptor();
}

std::error_code PipeEnd::read(std::span<char> buffer, std::size_t& got, bool& interrupted) {
    got = 0;
    interrupted = false;
    const ssize_t count = ::read(handle_.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
        interrupted = true;
        return {};
    }
    if (count < 0) {
        return last_error();
    }
    got = static_cast<std::size_t>(count);
    return {};
}

std::error_code wait_readable(PipeEnd& first, PipeEnd& second, bool& first_ready,
                              bool& second_ready) {
    first_ready = second_ready = false;
    // A negative descriptor is skipped.
    pollfd fds[2] = {{first.handle_.get(), POLLIN, 0}, {second.handle_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
        return errno == EINTR ? std::error_code() : last_error();
    }
    first_ready = first.is_open() && fds[0].revents != 0;
    second_ready = second.is_open() && fds[1].revents != 0;
    return {};
}

std::error_code start_detached(const StartRequest& request, DetachedProcess& out) {
    Pipe output;
    Pipe errors;
    for (Pipe* pipe : {&output, &errors}) {
        if (const std::error_code ec = pipe->open()) {
            return ec;
        }
    }
    SpawnSetup setup(request);
    setup.output_to(output, errors);
    pid_t pid = 0;
    if (const std::error_code ec = setup.spawn(request, std::nullopt, pid)) {
        return ec;
    }
    out = {static_cast<ProcessId>(pid), output.release_read(), errors.release_read()};
    return {};
}

std::error_code start_hidden(const StartRequest& request, std::optional<NativeHandle> inherited,
                             ProcessId& id) {
    SpawnSetup setup(request);
    setup.input_from_nothing();
    pid_t pid = 0;
    if (const std::error_code ec = setup.spawn(request, inherited, pid)) {
        return ec;
    }
    id = static_cast<ProcessId>(pid);
    return {};
}

std::error_code ask_to_end(ProcessId id) {
    if (id == 0) {
        // Process 0 would be the caller's own process group.
        return std::make_error_code(std::errc::invalid_argument);
    }
    return ::kill(static_cast<pid_t>(id), SIGTERM) == 0 || errno == ESRCH ? std::error_code()
                                                                          : last_error();
}

std::error_code wait_for_exit(ProcessId id, ExitStatus& out) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(id), &status, 0) < 0) {
        if (errno != EINTR) {
            return last_error();
        }
    }
    out = WIFSIGNALED(status) ? ExitStatus{0, WTERMSIG(status)}
                              : ExitStatus{static_cast<std::uint32_t>(WEXITSTATUS(status)), 0};
    return {};
}

std::string signal_name(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? name : "";
}

}  // namespace velmora::platform

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/process_list.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

std::optional<std::uint32_t> parse_pid(std::string_view text) {
    std::uint32_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return pid;
}

// The process behind one /proc entry; none for other entries and unreadable executables.
std::optional<ProcessEntry> read_entry(const fs::directory_entry& entry) {
    const auto pid = parse_pid(entry.path().filename().native());
    if (!pid) {
        return std::nullopt;
    }
    std::error_code ec;
    auto exe = fs::read_symlink(entry.path() / "exe", ec);
    if (ec || exe.empty()) {
        return std::nullopt;
    }
    return ProcessEntry{*pid, exe.filename().string(), std::move(exe)};
}

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
    std::vector<ProcessEntry> processes;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        if (auto process = read_entry(*it)) {
            processes.push_back(std::move(*process));
        }
    }
    return processes;
}

bool kill_process(std::uint32_t pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace velmora::platform

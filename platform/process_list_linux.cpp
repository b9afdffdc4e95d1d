#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/ascii_case.hpp"
#include "platform/descriptor_linux.hpp"
#include "platform/process_list.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

// How long kill_image waits for the ended processes to leave the list.
constexpr auto kKillWait = std::chrono::seconds(5);

// What /proc appends to the path of an executable whose file is no longer linked.
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::uint32_t> parse_pid(std::string_view text) {
    std::uint32_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return pid;
}

// The path the process was started from. For a file deleted or replaced since, /proc adds
// " (deleted)"; the suffix goes only when the running file has no link left, so that a file
// really named so keeps its name.
fs::path started_path(const fs::path& link, std::string text) {
    struct stat info {};
    if (text.ends_with(kDeletedSuffix) && ::stat(link.c_str(), &info) == 0 && info.st_nlink == 0) {
        text.resize(text.size() - kDeletedSuffix.size());
    }
    return text;
}

// The process behind one /proc entry; none for other entries and unreadable executables.
std::optional<ProcessEntry> read_entry(const fs::directory_entry& entry) {
    const auto pid = parse_pid(entry.path().filename().native());
    if (!pid) {
        return std::nullopt;
    }
    const fs::path link = entry.path() / "exe";
    std::error_code ec;
    const auto target = fs::read_symlink(link, ec);
    if (ec || target.empty()) {
        return std::nullopt;
    }
    auto exe = started_path(link, target.native());
    return ProcessEntry{*pid, exe.filename().string(), std::move(exe)};
}

// The processes whose executable bears the name, as given or in lower case (the match
// tasklist's search makes); an empty name bears none.
std::error_code processes_named(std::string_view image_name, std::vector<std::uint32_t>& out) {
    std::vector<ProcessEntry> processes;
    if (const auto error = process_snapshot(processes)) {
        return error;
    }
    const std::string lower = ascii_lowercase(image_name);
    out.clear();
    for (const auto& process : processes) {
        if (!image_name.empty() && (process.name == image_name || process.name == lower)) {
            out.push_back(process.pid);
        }
    }
    return {};
}

}  // namespace

std::error_code process_snapshot(std::vector<ProcessEntry>& out) {
    std::vector<ProcessEntry> processes;
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    // Entries of processes that end during the walk vanish; only the list itself can fail.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (auto process = read_entry(*it)) {
            processes.push_back(std::move(*process));
        }
    }
    if (ec) {
        return ec;
    }
    out = std::move(processes);
    return {};
}

std::error_code kill_process(std::uint32_t pid) {
    if (pid == 0) {
        return std::make_error_code(std::errc::no_such_process);
    }
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? std::error_code()
                                                         : descriptor::last_error();
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

std::error_code is_image_running(std::string_view image_name, bool& out) {
    std::vector<std::uint32_t> pids;
    const auto error = processes_named(image_name, pids);
    out = !pids.empty();
    return error;
}

std::error_code kill_image(std::string_view image_name) {
    std::vector<std::uint32_t> pids;
    if (const auto error = processes_named(image_name, pids)) {
        return error;
    }
    for (const auto pid : pids) {
        // One that ended on its own meanwhile is as good as ended.
        static_cast<void>(kill_process(pid));
    }
    // Like taskkill, return once they are gone: a killed process leaves the list as soon as
    // the system has ended it.
    const auto deadline = std::chrono::steady_clock::now() + kKillWait;
    for (;;) {
        std::vector<std::uint32_t> now;
        if (const auto error = processes_named(image_name, now)) {
            return error;
        }
        const bool left = std::any_of(pids.begin(), pids.end(), [&](std::uint32_t pid) {
            return std::find(now.begin(), now.end(), pid) != now.end();
        });
        if (!left) {
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::make_error_code(std::errc::timed_out);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace velmora::platform

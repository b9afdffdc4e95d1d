#pragma once

// Holds every open (openat, openat2) of a thread, or of a program and all it starts, until the
// test has seen it and changed the file system as it likes, and then lets the open go on: the
// moment between a program's last look at a name and its open of that name, held open for as
// long as a racer needs, on every run. Linux seccomp user notification, x86-64.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

// One open that waits: the folder it starts from (as /proc names it) and the name it opens.
struct HeldOpen {
    std::filesystem::path folder;
    std::string name;
};

// What becomes of openat2 under the filter.
enum class Openat2 {
    Held,     // held as openat is
    Missing,  // fails with ENOSYS at once, as on a kernel that has none
};

// Puts the calling thread, and every thread and program it starts from now on, under a filter
// that holds its opens. Returns the descriptor on which they are reported; -1 with errno set
// when the system allows no such filter.
inline int hold_opens(Openat2 openat2) {
    const unsigned missing =
        openat2 == Openat2::Missing ? SECCOMP_RET_ERRNO | ENOSYS : SECCOMP_RET_USER_NOTIF;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 2, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, missing),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return -1;
    }
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

namespace detail {

// The text of the link `link` (a /proc entry), empty when it cannot be read.
inline std::string link_text(const std::string& link) {
    std::error_code ignored;
    return std::filesystem::read_symlink(link, ignored).string();
}

// The text at `address` in the memory of process `pid`, up to its terminating zero.
inline std::string text_at(pid_t pid, std::uint64_t address) {
    const std::string file = "/proc/" + std::to_string(pid) + "/mem";
    const int memory = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char piece[256];
    while (memory >= 0 && text.size() < 4096) {
        // Never past the page's end, where the mapping may stop.
        const std::size_t room = 4096 - address % 4096;
        const ssize_t got =
            ::pread(memory, piece, std::min(sizeof piece, room), static_cast<off_t>(address));
        if (got <= 0) {
            break;
        }
        const auto* zero = static_cast<const char*>(std::memchr(piece, '\0', got));
        text.append(piece, zero != nullptr ? static_cast<std::size_t>(zero - piece)
                                           : static_cast<std::size_t>(got));
        if (zero != nullptr) {
            break;
        }
        address += static_cast<std::uint64_t>(got);
    }
    if (memory >= 0) {
        ::close(memory);
    }
    return text;
}

inline HeldOpen describe(const seccomp_notif& request) {
    const std::string process = "/proc/" + std::to_string(request.pid);
    const int folder = static_cast<int>(request.data.args[0]);
    return {link_text(folder == AT_FDCWD ? process + "/cwd"
                                         : process + "/fd/" + std::to_string(folder)),
            text_at(static_cast<pid_t>(request.pid), request.data.args[1])};
}

}  // namespace detail

// Answers the opens that `listener` reports, each once `before` has seen it, until no thread or
// program is left under the filter (an ended child is one until it has been waited for).
inline void serve_held_opens(int listener, const std::function<void(const HeldOpen&)>& before) {
    seccomp_notif_sizes sizes{};
    if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
        return;
    }
    std::vector<std::byte> request_space(
        std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<std::byte> response_space(
        std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    auto* request = reinterpret_cast<seccomp_notif*>(request_space.data());
    auto* response = reinterpret_cast<seccomp_notif_resp*>(response_space.data());
    for (;;) {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((ready.revents & POLLIN) == 0) {
            return;  // hung up: nobody is left under the filter
        }
        std::memset(request, 0, request_space.size());
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
            continue;  // interrupted, or the opener is gone
        }
        const HeldOpen open = detail::describe(*request);
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &request->id) == 0) {
            before(open);
        }
        std::memset(response, 0, response_space.size());
        response->id = request->id;
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
    }
}

// Runs `work` on a thread of its own whose opens are held, each until `before` has seen it, and
// returns when it has ended. False, with `work` not run, when the system allows no filter.
inline bool run_with_opens_held(const std::function<void()>& work,
                                const std::function<void(const HeldOpen&)>& before,
                                Openat2 openat2 = Openat2::Held) {
    std::promise<int> listener;
    std::thread worker([&] {
        const int fd = hold_opens(openat2);
        listener.set_value(fd);
        if (fd >= 0) {
            work();
        }
    });
    const int fd = listener.get_future().get();
    if (fd >= 0) {
        serve_held_opens(fd, before);
        ::close(fd);
    }
    worker.join();
    return fd >= 0;
}

// A racer that is always in time: bind-mounts `victim` over each folder strictly inside
// `inside` that a held open is about to open by its name, and takes the mount away again at the
// next held open. What is left mounted goes when the racer does.
class MountAhead {
public:
    MountAhead(const std::filesystem::path& victim, const std::filesystem::path& inside)
        : victim_(std::filesystem::canonical(victim)),
          inside_(std::filesystem::canonical(inside)) {}
    MountAhead(const MountAhead&) = delete;
    MountAhead& operator=(const MountAhead&) = delete;
    ~MountAhead() { unmount(); }

    void operator()(const HeldOpen& open) {
        unmount();
        if (open.name.empty() || open.name == "." || open.name == ".." ||
            open.name.find('/') != std::string::npos) {
            return;
        }
        const std::filesystem::path target = open.folder / open.name;
        const auto [end, rest] = std::mismatch(inside_.begin(), inside_.end(), target.begin());
        struct stat info {};
        if (end != inside_.end() || rest == target.end() || ::lstat(target.c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            return;
        }
        if (::mount(victim_.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            active_.push_back(target);
            mounted.push_back(target);
        }
    }

    // Takes away what is mounted now.
    void unmount() {
        for (const auto& place : active_) {
            ::umount2(place.c_str(), MNT_DETACH);
        }
        active_.clear();
    }

    // Every place mounted over, in order.
    std::vector<std::filesystem::path> mounted;

private:
    std::filesystem::path victim_;
    std::filesystem::path inside_;
    std::vector<std::filesystem::path> active_;
};

}  // namespace velmora::testing

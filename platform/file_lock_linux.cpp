#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor_linux.hpp"
#include "platform/file_lock.hpp"

namespace velmora::platform {

namespace {

// Opens the lock file, never through a link and never waiting on a FIFO; a lock needs no write
// access, so a file that another user made (readable to all) serves too. An existing file is
// opened without O_CREAT, which a shared sticky folder refuses for another user's file.
std::error_code open_lock_file(const std::filesystem::path& path, OwnedDescriptor& out) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        OwnedDescriptor fd(::open(path.c_str(), kFlags));
        if (!fd.valid() && errno == ENOENT) {
            fd = OwnedDescriptor(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
            if (fd.valid()) {
                ::fchmod(fd.get(), 0644);  // readable to every user whatever the umask
            }
        }
        if (!fd.valid() && (errno == EEXIST || errno == EINTR)) {
            continue;  // made by another process in between, or interrupted
        }
        if (!fd.valid()) {
            return descriptor::last_error();
        }
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                                : std::errc::invalid_argument);
        }
        out = std::move(fd);
        return {};
    }
}

// Locks the open file `fd`. Locking it again where it holds the lock already changes nothing.
std::error_code lock_open_file(int fd, bool wait) {
    int done = 0;
    do {
        done = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (done != 0 && errno == EINTR);
    if (done != 0) {
        return errno == EWOULDBLOCK
                   ? std::make_error_code(std::errc::resource_unavailable_try_again)
                   : descriptor::last_error();
    }
    return {};
}

}  // namespace

// flock, unlike fcntl's record locks, belongs to the open file: each lock opens the file anew,
// so two threads of one process exclude each other as two processes do.
std::error_code FileLock::take(const std::filesystem::path& path, bool wait, FileLock& out) {
    OwnedDescriptor fd;
    if (const auto error = open_lock_file(path, fd)) {
        return error;
    }
    if (const auto error = lock_open_file(fd.get(), wait)) {
        return error;
    }
    out = FileLock(std::move(fd));
    return {};
}

// A descriptor handed down shares the parent's open file, and with it the parent's lock. It is
// checked to be the lock file itself, by its file system and inode, before it is trusted.
std::error_code FileLock::adopt(const std::filesystem::path& path, NativeHandle handle,
                                FileLock& out) {
    struct stat given {};
    struct stat file {};
    if (::fstat(handle, &given) != 0 || ::lstat(path.c_str(), &file) != 0) {
        return descriptor::last_error();
    }
    if (!S_ISREG(given.st_mode) || given.st_dev != file.st_dev || given.st_ino != file.st_ino) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (::fcntl(handle, F_SETFD, FD_CLOEXEC) != 0) {
        return descriptor::last_error();
    }
    if (const auto error = lock_open_file(handle, false)) {
        return error;
    }
    out = FileLock(OwnedDescriptor(handle));
    return {};
}

std::error_code FileLock::try_lock(const std::filesystem::path& path, FileLock& out) {
    return take(path, false, out);
}

std::error_code FileLock::lock(const std::filesystem::path& path, FileLock& out) {
    return take(path, true, out);
}

}  // namespace velmora::platform

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor_linux.hpp"
#include "platform/file_lock.hpp"

namespace velmora::platform {

// flock, unlike fcntl's record locks, belongs to the open file: each lock opens the file anew,
// so two threads of one process exclude each other as two processes do.
std::error_code FileLock::take(const std::filesystem::path& path, bool wait, FileLock& out) {
    OwnedDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return descriptor::last_error();
    }
    int done = 0;
    do {
        done = ::flock(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (done != 0 && errno == EINTR);
    if (done != 0) {
        return errno == EWOULDBLOCK
                   ? std::make_error_code(std::errc::resource_unavailable_try_again)
                   : descriptor::last_error();
    }
    out = FileLock(std::move(fd));
    return {};
}

std::error_code FileLock::try_lock(const std::filesystem::path& path, FileLock& out) {
    return take(path, false, out);
}

std::error_code FileLock::lock(const std::filesystem::path& path, FileLock& out) {
    return take(path, true, out);
}

}  // namespace velmora::platform

#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/owned_descriptor.hpp"

namespace velmora::platform {

// An exclusive lock on a lock file, held until the object is destroyed or the process ends
// (the system releases it even after a crash). The file itself is left in place: removing it
// would let a later process lock a new file while another still holds the old one. Two locks
// of one file exclude each other across processes and across the threads of one process alike.
class FileLock {
public:
    // Takes the lock without waiting. std::errc::resource_unavailable_try_again when another
    // holder has it; the system's error when the file cannot be opened or created (a link at
    // `path` is never followed), or when it is a folder or no regular file (invalid argument).
    // On failure `out` is left as it was.
    [[nodiscard]] static std::error_code try_lock(const std::filesystem::path& path, FileLock& out);
    // Takes the lock, waiting as long as another holder keeps it.
    [[nodiscard]] static std::error_code lock(const std::filesystem::path& path, FileLock& out);

    // Takes over `handle`, a descriptor that a parent process handed down, as the lock of the
    // file at `path`: only when it is open on that very file, and then holds the lock on it
    // (taken without waiting when it did not, as try_lock; a lock handed down is held already).
    // Bad file descriptor when `handle` is not open, invalid argument when it is another file;
    // on failure `handle` is not taken over and stays open.
    [[nodiscard]] static std::error_code adopt(const std::filesystem::path& path,
                                               NativeHandle handle, FileLock& out);

    FileLock() = default;  // holds nothing

    bool held() const { return fd_.valid(); }
    // The handle that holds the lock, to hand to a started program: the lock then lasts until
    // both have let it go.
    NativeHandle handle() const { return fd_.get(); }

private:
    [[nodiscard]] static std::error_code take(const std::filesystem::path& path, bool wait,
                                              FileLock& out);

    explicit FileLock(OwnedDescriptor fd) : fd_(std::move(fd)) {}
    OwnedDescriptor fd_;
};

}  // namespace velmora::platform
